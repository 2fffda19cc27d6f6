#include "supervision/LoginCodes.h"

#include "platform/SettingsStore.h"

namespace {

const QString kSection = QStringLiteral("Anmeldung");

QString keyOf(LoginCodes::Code code)
{
    return code == LoginCodes::Code::Service ? QStringLiteral("Servicecode")
                                             : QStringLiteral("Anzeigecode");
}

QString factoryCode(LoginCodes::Code code)
{
    return code == LoginCodes::Code::Service ? QStringLiteral("5937") : QStringLiteral("7395");
}

} // namespace

LoginCodes::LoginCodes(SettingsStore &store)
    : m_store(store)
{
}

QString LoginCodes::stored(Code code) const
{
    const QString value = m_store.value(kSection, keyOf(code));
    return value.isEmpty() ? factoryCode(code) : value;
}

void LoginCodes::renew(Code code, const QString &hash)
{
    m_store.setValue(kSection, keyOf(code), hash);
}
