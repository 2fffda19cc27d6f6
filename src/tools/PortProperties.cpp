/*
 * Backs the port settings dialog with fixed choice lists, the port's current values mapped onto
 * them, the device list for a port number, and the OK step. cmdOK_Click validates the address and
 * switches the port number or device through changePort, which closes and reopens an open port. It
 * then sets the settings text and the flow control, and stores what the port reports after these
 * calls. Failures are shown through refuse(), which always returns false.
 */
#include "tools/PortProperties.h"

#include "config/PortStore.h"
#include "platform/LineAddress.h"
#include "platform/OperatorPrompts.h"
#include "platform/SerialDevices.h"
#include "platform/SerialPort.h"
#include "platform/SettingsStore.h"

#include <QFileInfo>

namespace {

constexpr int kPortCount = 16;

QStringList makePorts()
{
    QStringList ports;
    // Example: number 3 gives "Com3". The list holds Com1 to Com16, so index i stands for port i +
    // 1.
    for (int number = 1; number <= kPortCount; ++number)
        ports << QStringLiteral("Com%1").arg(number);
    return ports;
}

// The entry of a list, empty without a selection.
QString entry(const QStringList &list, int index)
{
    // QStringList::value gives an empty string for any index out of range, including -1.
    return list.value(index);
}

} // namespace

const QStringList &PortProperties::ports()
{
    // The list is built once, on the first call, and shared after that.
    static const QStringList list = makePorts();
    return list;
}

const QStringList &PortProperties::speeds()
{
    static const QStringList list {QStringLiteral("110"), QStringLiteral("300"),
        QStringLiteral("600"), QStringLiteral("1200"), QStringLiteral("2400"),
        QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("14400"),
        QStringLiteral("19200"), QStringLiteral("28800"), QStringLiteral("38400"),
        QStringLiteral("56000"), QStringLiteral("57600"), QStringLiteral("115200"),
        QStringLiteral("128000"), QStringLiteral("256000")};
    return list;
}

const QStringList &PortProperties::dataBits()
{
    static const QStringList list {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
        QStringLiteral("7"), QStringLiteral("8")};
    return list;
}

const QStringList &PortProperties::parities()
{
    static const QStringList list {QStringLiteral("Even"), QStringLiteral("Odd"),
        QStringLiteral("None"), QStringLiteral("Mark"), QStringLiteral("Space")};
    return list;
}

const QStringList &PortProperties::stopBits()
{
    static const QStringList list {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
    return list;
}

const QStringList &PortProperties::networkForms()
{
    static const QStringList list {
        QStringLiteral("tcp://Host:Port"), QStringLiteral("rfc2217://Host:Port")};
    return list;
}

const QStringList &PortProperties::flows()
{
    static const QStringList list {QStringLiteral("Kein"), QStringLiteral("Xon/Xoff"),
        QStringLiteral("RTS"), QStringLiteral("Xon/RTS")};
    return list;
}

PortProperties::PortProperties(Services services, QObject *parent)
    : QObject(parent)
    , m_s(services)
{
}

PortProperties::Choice PortProperties::LoadPropertySettings() const
{
    // The settings text read by position from its end: single-character parity and data
    // bits, stop bits of one character or "1.5". A text too short for that selects nothing.
    const QString text = m_s.port.settings();
    const qsizetype n = text.size();
    // d is the extra length of a "1.5" stop-bit field; each of the other fields holds one
    // character.
    const qsizetype d = text.contains(u'.') ? 2 : 0;
    const auto at = [&](qsizetype position) { // 1-based
        return position >= 1 && position <= n ? text.mid(position - 1, 1) : QString();
    };
    Choice shown;
    // Example: "9600,N,8,1" (n = 10, d = 0) gives speed "9600", parity 'N' at position 6, data
    // bits '8' at position 8 and stop bits "1". With "9600,N,8,1.5" (n = 12, d = 2) the positions
    // from the end shift by two and the stop bits are "1.5".
    if (n - d - 6 >= 1)
        shown.speed = static_cast<int>(speeds().indexOf(text.left(n - d - 6)));
    // The parity letter is read in either case: the dialog itself writes an upper-case one.
    const QString parityLetter = at(n - d - 4).toLower();
    // Parities are compared by first letter only. Each of the five starts with a different letter,
    // so at most one matches; 'N' gives index 2, "None".
    for (int i = 0; i < parities().size() && !parityLetter.isEmpty(); ++i) {
        if (parities()[i].at(0).toLower() == parityLetter.at(0))
            shown.parity = i;
    }
    // A value that is not in the list gives -1 from indexOf, which means no selection.
    shown.dataBits = static_cast<int>(dataBits().indexOf(at(n - d - 2)));
    if (n >= d + 1)
        shown.stopBits = static_cast<int>(stopBits().indexOf(text.right(d + 1)));
    const int port = m_s.port.commPort();
    // Example: port 3 gives index 2, while 0 or 17 gives -1.
    shown.port = port >= 1 && port <= kPortCount ? port - 1 : -1;
    const int flow = m_s.port.handshaking();
    // A handshaking value outside the four flows falls back to 0 ("Kein").
    shown.flow = flow >= 0 && flow < flows().size() ? flow : 0;
    return shown;
}

PortProperties::DeviceChoice PortProperties::devicesFor(int portNumber) const
{
    DeviceChoice choice;
    const QString current = PortStore::device(m_s.store, portNumber);
    // Each device gives a path and a label of the form "path – description (Seriennummer n)",
    // leaving out any part that is empty.
    for (const SerialDevice &device : m_s.devices.available()) {
        QString label = device.path;
        if (!device.description.isEmpty())
            label += QStringLiteral(" – ") + device.description;
        if (!device.serialNumber.isEmpty())
            label += QStringLiteral(" (Seriennummer %1)").arg(device.serialNumber);
        choice.paths << device.path;
        choice.labels << label;
    }
    // A network address is offered as it stands; one that cannot be read says why.
    QString invalid;
    const std::optional<LineAddress> address = LineAddress::parse(current, &invalid);
    const bool network = address && address->network();
    // A name of the operator's own that leads to a device that exists (a link such as
    // /dev/serial/by-id/...) is offered as it is.
    const QFileInfo currentFile(current);
    const bool linkToDevice = !network && currentFile.isSymLink() && currentFile.exists();
    // Only one note is set, checked in this order: an unreadable address, then no devices at all,
    // then a missing device. A network address or a link to an existing device gives no note.
    if (!address)
        choice.note = invalid;
    else if (!network && !linkToDevice && choice.paths.isEmpty())
        choice.note = QStringLiteral("Kein serielles Gerät vorhanden");
    else if (!network && !linkToDevice && !choice.paths.contains(current))
        choice.note = QStringLiteral("Das Gerät %1 ist nicht vorhanden").arg(current);
    // When the current device is not among the found devices it is added at the front, so
    // choice.current below is never -1.
    if (!choice.paths.contains(current)) {
        choice.paths.prepend(current);
        if (network)
            choice.labels.prepend(current);
        else if (!address)
            choice.labels.prepend(current + QStringLiteral(" (ungültig)"));
        else if (linkToDevice)
            choice.labels.prepend(
                current + QStringLiteral(" – ") + currentFile.canonicalFilePath());
        else
            choice.labels.prepend(current + QStringLiteral(" (nicht vorhanden)"));
    }
    choice.current = static_cast<int>(choice.paths.indexOf(current));
    return choice;
}

bool PortProperties::refuse()
{
    m_s.prompts.message(m_s.port.errorText(), OperatorPrompts::Icon::Exclamation);
    return false;
}

bool PortProperties::changePort(int number, const QString &device)
{
    // The old number and device are kept so they can be written back if the change fails.
    const int old = m_s.port.commPort();
    const QString oldDevice = PortStore::storedDevice(m_s.store, number);
    const bool newDevice = !device.isEmpty() && device != PortStore::device(m_s.store, number);
    // With the same port number and no new device, the port is left as it is and is not closed.
    if (number == old && !newDevice)
        return true;
    // The new device is stored before the port is closed and reopened; on failure oldDevice is
    // written back.
    if (newDevice)
        PortStore::setDevice(m_s.store, number, device);
    const bool wasOpen = m_s.port.portOpen();
    // Each step runs only when the earlier ones succeeded. A closed port only gets its new number
    // and stays closed.
    bool ok = !wasOpen || m_s.port.setPortOpen(false);
    ok = ok && (number == old || m_s.port.setCommPort(number));
    if (ok && wasOpen)
        ok = m_s.port.setPortOpen(true);
    // The signal is emitted on both success and failure, since the port may have been closed
    // either way.
    emit portStateChanged();
    if (ok)
        return true;
    refuse();
    // The old number is restored; if reopening failed, the port stays closed.
    m_s.port.setCommPort(old);
    if (newDevice)
        PortStore::setDevice(m_s.store, number, oldDevice);
    return false;
}

bool PortProperties::cmdOK_Click(const Choice &choice)
{
    QString invalid;
    const std::optional<LineAddress> device = LineAddress::parse(choice.device.trimmed(), &invalid);
    if (!device) {
        m_s.prompts.message(invalid, OperatorPrompts::Icon::Exclamation);
        return false;
    }
    // The list index is 0-based and the port number 1-based, so index 2 is port 3; no selection
    // (-1) passes 0.
    if (!changePort(choice.port + 1, device->text()))
        return false;
    // Example: speed 6, parity 2, data bits 4 and stop bits 0 give "9600,N,8,1". A list with no
    // selection adds an empty field, as in "9600,,8,1".
    const QString text = entry(speeds(), choice.speed).trimmed() + u','
                         + entry(parities(), choice.parity).left(1) + u','
                         + entry(dataBits(), choice.dataBits).trimmed() + u','
                         + entry(stopBits(), choice.stopBits).trimmed();
    // A port change made above stays in force when the settings or the flow control are refused.
    if (!m_s.port.setSettings(text))
        return refuse();
    if (!m_s.port.setHandshaking(choice.flow))
        return refuse();
    // What the port reports back is stored, not the text built here.
    PortStore::write(m_s.store, m_s.port.settings(), m_s.port.commPort(), m_s.port.handshaking());
    emit settingsStored();
    return true;
}
