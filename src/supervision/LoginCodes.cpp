/*
 * Reads and writes the service and display codes in section kLoginSection of the settings store,
 * each under the key that keyOf gives.
 */
#include "supervision/LoginCodes.h"

#include "config/SettingsFile.h"
#include "platform/SettingsStore.h"

LoginCodes::LoginCodes(SettingsStore &store)
    : m_store(store)
{
}

QString LoginCodes::stored(Code code) const
{
    return m_store.value(SettingsFile::kLoginSection, keyOf(code));
}

QString LoginCodes::keyOf(Code code)
{
    return code == Code::Service ? QStringLiteral("Servicecode") : QStringLiteral("Anzeigecode");
}

void LoginCodes::renew(Code code, const QString &hash)
{
    m_store.setValue(SettingsFile::kLoginSection, keyOf(code), hash);
}
