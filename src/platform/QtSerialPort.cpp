#include "platform/QtSerialPort.h"

#include "platform/LineSettings.h"
#include "platform/SettingsStore.h"

#include <termios.h>

namespace {

constexpr int kMaxPortNumber = 16;
constexpr int kDrainTimeoutMs = 2000;

QSerialPort::Parity parityOf(QChar letter)
{
    switch (letter.unicode()) {
    case u'e': return QSerialPort::EvenParity;
    case u'o': return QSerialPort::OddParity;
    case u'm': return QSerialPort::MarkParity;
    case u's': return QSerialPort::SpaceParity;
    default: return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits stopBitsOf(const QString &text)
{
    if (text == u"2")
        return QSerialPort::TwoStop;
    if (text == u"1.5")
        return QSerialPort::OneAndHalfStop;
    return QSerialPort::OneStop;
}

QSerialPort::FlowControl flowControlOf(int handshaking)
{
    switch (handshaking) {
    case 1: return QSerialPort::SoftwareControl;
    case 2:
    case 3: return QSerialPort::HardwareControl; // the driver offers no combined mode
    default: return QSerialPort::NoFlowControl;
    }
}

} // namespace

QtSerialPort::QtSerialPort(const SettingsStore &store, QObject *parent)
    : SerialPort(parent)
    , m_store(store)
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialPort::dataReceived);
    // A device that fails its reads has gone (an adapter pulled, the far end of the line
    // closed): close it rather than be woken for it again and again; a later open may succeed.
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if ((error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
            || !m_port.isOpen())
            return;
        m_error = m_port.errorString();
        m_port.clearError();
        m_port.close();
    });
}

QtSerialPort::~QtSerialPort()
{
    if (m_port.isOpen())
        drainAndClose();
}

QString QtSerialPort::deviceName(int number) const
{
    const QString configured =
        m_store.value(QStringLiteral("Schnittstellen"), QStringLiteral("Com%1").arg(number));
    return configured.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(number - 1) : configured;
}

bool QtSerialPort::fail(const QString &text)
{
    m_error = text;
    return false;
}

bool QtSerialPort::setCommPort(int number)
{
    if (number < 1 || number > kMaxPortNumber)
        return fail(QStringLiteral("Ungültige Schnittstellennummer %1").arg(number));
    if (m_port.isOpen())
        return fail(QStringLiteral("Die Schnittstelle ist geöffnet"));
    m_commPort = number;
    return true;
}

bool QtSerialPort::apply(const QString &settings, int handshaking)
{
    const auto line = LineSettings::parse(settings);
    if (!line)
        return fail(QStringLiteral("Ungültige Schnittstelleneinstellung \"%1\"").arg(settings));
    if (!m_port.isOpen())
        return true;
    const bool applied = m_port.setBaudRate(line->baudRate)
                         && m_port.setParity(parityOf(line->parity))
                         && m_port.setDataBits(static_cast<QSerialPort::DataBits>(line->dataBits))
                         && m_port.setStopBits(stopBitsOf(line->stopBits))
                         && m_port.setFlowControl(flowControlOf(handshaking));
    if (!applied) {
        const QString reason = m_port.errorString();
        m_port.clearError();
        return fail(QStringLiteral("Die Schnittstelle kann \"%1\" nicht einstellen: %2")
                        .arg(settings, reason));
    }
    return true;
}

bool QtSerialPort::setSettings(const QString &settings)
{
    if (!apply(settings, m_handshaking))
        return false;
    m_settings = settings;
    return true;
}

bool QtSerialPort::setHandshaking(int mode)
{
    if (mode < 0 || mode > 3)
        return fail(QStringLiteral("Ungültiges Handshaking %1").arg(mode));
    if (!apply(m_settings, mode))
        return false;
    m_handshaking = mode;
    return true;
}

bool QtSerialPort::setPortOpen(bool open)
{
    if (open == m_port.isOpen())
        return true;
    if (!open) {
        drainAndClose();
        return true;
    }
    const QString device = deviceName(m_commPort);
    m_port.setPortName(device);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QString reason = m_port.errorString();
        m_port.clearError();
        return fail(QStringLiteral("COM%1 (%2) kann nicht geöffnet werden: %3")
                        .arg(m_commPort)
                        .arg(device, reason));
    }
    if (!apply(m_settings, m_handshaking)) {
        m_port.close();
        return false;
    }
    return true;
}

void QtSerialPort::drainAndClose()
{
    // Writes are queued by Qt; what was queued (an ACK) must reach the line before the close.
    // Each wait writes one piece, so wait until all is out or the line takes no more.
    while (m_port.bytesToWrite() > 0) {
        const qint64 waiting = m_port.bytesToWrite();
        if (!m_port.waitForBytesWritten(kDrainTimeoutMs) || m_port.bytesToWrite() >= waiting)
            break;
    }
    if (m_port.handle() >= 0)
        ::tcdrain(m_port.handle());
    m_port.close();
}

QByteArray QtSerialPort::input()
{
    return m_port.readAll();
}

bool QtSerialPort::output(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return fail(QStringLiteral("Die Schnittstelle ist nicht geöffnet"));
    if (m_port.write(bytes) != bytes.size()) {
        const QString reason = m_port.errorString();
        m_port.clearError();
        return fail(reason);
    }
    // An ACK is due at once: hand it to the driver now rather than on the next pass of the
    // event loop. Longer output is left to the event loop, which waits for room on the line.
    if (bytes.size() == 1)
        m_port.flush();
    return true;
}

int QtSerialPort::outBufferCount() const
{
    return static_cast<int>(m_port.bytesToWrite());
}
