#pragma once

#include <QString>

class SettingsStore;

// The two fixed codes beside the operator password: the service code, which also ends the
// program without the confirmation question, and the display code, which shows the window
// without logging in. They are kept hashed in the settings store, section "Anmeldung", keys
// "Servicecode" and "Anzeigecode"; a store without them gets the factory codes.
class LoginCodes
{
public:
    explicit LoginCodes(SettingsStore &store);

    bool isServiceCode(const QString &entry) const;
    bool isDisplayCode(const QString &entry) const;

private:
    QString m_service;
    QString m_display;
};
