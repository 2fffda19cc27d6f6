#pragma once

#include <QString>

class SettingsStore;

// The two fixed codes beside the operator password: the service code, which also ends the
// program without the confirmation question, and the display code, which shows the window
// without logging in. They are kept in the settings store, section "Anmeldung", keys
// "Servicecode" and "Anzeigecode": first the factory code as plain text (the package puts it
// into the system-wide file that backs every user's store), then a hash of it in the user's
// own store. A code that is not set is not available.
class LoginCodes
{
public:
    enum class Code { Service, Display };

    explicit LoginCodes(SettingsStore &store);

    // The stored form of the code: its hash, or plain text (the factory code or a value put
    // into the store by hand); empty when the code is not set, which matches no entry.
    QString stored(Code code) const;
    // Stores a new hash of the code.
    void renew(Code code, const QString &hash);

    // The code's key in section "Anmeldung" of the settings store.
    static QString keyOf(Code code);

private:
    SettingsStore &m_store;
};
