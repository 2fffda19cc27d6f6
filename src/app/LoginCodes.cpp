/*
 * Reads the hashes of the two codes from the settings store while it is built, first replacing a
 * missing code with the hashed factory code and a plain-text one with its hash. Entries are then
 * compared against these hashes.
 */
#include "app/LoginCodes.h"

#include "common/PasswordHash.h"
#include "platform/SettingsStore.h"

namespace {

const QString kSection = QStringLiteral("Anmeldung");

QString storedCode(SettingsStore &store, const QString &key, const QString &factoryCode)
{
    QString stored = store.value(kSection, key);
    // A plain-text code is hashed and written back, so from then on the store holds only hashes.
    // An empty entry gets the factory code.
    if (stored.isEmpty() || !PasswordHash::isHash(stored)) {
        stored = PasswordHash::hash(stored.isEmpty() ? factoryCode : stored);
        store.setValue(kSection, key, stored);
    }
    return stored;
}

} // namespace

LoginCodes::LoginCodes(SettingsStore &store)
    : m_service(storedCode(store, QStringLiteral("Servicecode"), QStringLiteral("5937")))
    , m_display(storedCode(store, QStringLiteral("Anzeigecode"), QStringLiteral("7395")))
{
}

bool LoginCodes::isServiceCode(const QString &entry) const
{
    return PasswordHash::matches(m_service, entry);
}

bool LoginCodes::isDisplayCode(const QString &entry) const
{
    return PasswordHash::matches(m_display, entry);
}
