#pragma once

#include <QString>

class SettingsStore;

// The two fixed codes beside the operator password: the service code, which also ends the
// program without the confirmation question, and the display code, which shows the window
// without logging in. They are kept hashed in the settings store, section "Anmeldung", keys
// "Servicecode" and "Anzeigecode"; a store without them stands for the factory codes.
class LoginCodes
{
public:
    enum class Code { Service, Display };

    explicit LoginCodes(SettingsStore &store);

    // The stored form of the code: its hash, or plain text (a value put into the store by
    // hand, or the factory code when the store holds none).
    QString stored(Code code) const;
    // Stores a new hash of the code.
    void renew(Code code, const QString &hash);

private:
    SettingsStore &m_store;
};
