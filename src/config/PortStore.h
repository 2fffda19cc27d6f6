#pragma once

#include <QString>

#include <optional>

class SerialPort;
class SettingsStore;

// The serial port's entries in the per-user settings store: its settings in section
// "Einstellungen", and in section "Schnittstellen" the device that each port number stands for.
namespace PortStore {

struct Entries
{
    QString settings; // "Einstellungen", e.g. "9600,N,8,1"
    QString commPort; // "COM-Anschluß", the port number in decimal
    QString handshaking; // "Handshaking", 0 to 3 in decimal
    QString echo; // "Echo", a truth text
};

Entries read(const SettingsStore &store);

// What the stored entries did to the port: why a value was refused (empty when none was), and
// the echo they ask for, if any.
struct Applied
{
    QString refusal;
    std::optional<bool> echo;
};
// Sets the stored settings, port number and handshaking on the port, as the start-up does: a
// refused settings text or handshaking stops there with the port's error; a port number that
// is no number, or one the port refuses, is passed over; a handshaking value is read as a
// number from the start of its text.
Applied apply(const SettingsStore &store, SerialPort &port);

// Stores the port's settings as confirmed in the port settings dialog; the echo is always off.
void write(SettingsStore &store, const QString &settings, int commPort, int handshaking);

// The device that port number n stands for: the one stored as "Com<n>", else /dev/ttyS<n-1>.
QString device(const SettingsStore &store, int number);
// The device stored for port number n; empty when none is.
QString storedDevice(const SettingsStore &store, int number);
void setDevice(SettingsStore &store, int number, const QString &device);

} // namespace PortStore
