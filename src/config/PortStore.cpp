#include "config/PortStore.h"

#include "platform/SettingsStore.h"

namespace {

const QString kSettingsSection = QStringLiteral("Einstellungen");
const QString kDeviceSection = QStringLiteral("Schnittstellen");

QString deviceKey(int number)
{
    return QStringLiteral("Com%1").arg(number);
}

} // namespace

namespace PortStore {

Entries read(const SettingsStore &store)
{
    return {store.value(kSettingsSection, QStringLiteral("Einstellungen")),
        store.value(kSettingsSection, QStringLiteral("COM-Anschluß")),
        store.value(kSettingsSection, QStringLiteral("Handshaking")),
        store.value(kSettingsSection, QStringLiteral("Echo"))};
}

void write(SettingsStore &store, const QString &settings, int commPort, int handshaking)
{
    store.setValue(kSettingsSection, QStringLiteral("Einstellungen"), settings);
    store.setValue(kSettingsSection, QStringLiteral("COM-Anschluß"), QString::number(commPort));
    store.setValue(kSettingsSection, QStringLiteral("Handshaking"), QString::number(handshaking));
    store.setValue(kSettingsSection, QStringLiteral("Echo"), QStringLiteral("False"));
}

QString device(const SettingsStore &store, int number)
{
    const QString stored = storedDevice(store, number);
    return stored.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(number - 1) : stored;
}

QString storedDevice(const SettingsStore &store, int number)
{
    return store.value(kDeviceSection, deviceKey(number));
}

void setDevice(SettingsStore &store, int number, const QString &path)
{
    store.setValue(kDeviceSection, deviceKey(number), path);
}

} // namespace PortStore
