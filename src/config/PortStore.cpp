/*
 * Reads and writes the serial port's entries in the settings store and applies them to a
 * SerialPort in a fixed order: the settings text, then the port number, then handshaking. The echo
 * is handed back to the caller, not set on the port. A refusal returns before the later values are
 * set, and then without an echo.
 */
#include "config/PortStore.h"

#include "common/TextValue.h"
#include "config/NumberEntry.h"
#include "platform/SerialPort.h"
#include "platform/SettingsStore.h"

namespace {

const QString kSettingsSection = QStringLiteral("Einstellungen");
const QString kDeviceSection = QStringLiteral("Schnittstellen");

QString deviceKey(int number)
{
    // Port 3 is keyed "Com3".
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

Applied apply(const SettingsStore &store, SerialPort &port)
{
    const Entries stored = read(store);
    if (!stored.settings.isEmpty() && !port.setSettings(stored.settings))
        return {port.errorText(), std::nullopt};
    // A port number that is no number is passed over, as a port the port refuses.
    if (const auto number = storedNumber32(stored.commPort); !stored.commPort.isEmpty() && number)
        port.setCommPort(*number);
    if (!stored.handshaking.isEmpty()) {
        const auto handshaking = storedNumber32(stored.handshaking);
        // Unlike the port number, a handshaking text that is no number stops apply with its own
        // refusal text.
        if (!handshaking)
            return {QStringLiteral("Ungültiges Handshaking \"%1\"").arg(stored.handshaking),
                std::nullopt};
        if (!port.setHandshaking(*handshaking))
            return {port.errorText(), std::nullopt};
    }
    // An empty or unreadable echo text gives an unset echo.
    return {QString(), truthValue(stored.echo)};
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
    // With nothing stored, port 1 maps to /dev/ttyS0 and port 2 to /dev/ttyS1.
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
