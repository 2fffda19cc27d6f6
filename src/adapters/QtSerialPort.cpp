#include "adapters/QtSerialPort.h"

#include "adapters/DeviceRefusal.h"
#include "config/PortStore.h"
#include "platform/LineSettings.h"

#include <QDeadlineTimer>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>

namespace {

constexpr int kMaxPortNumber = 16;
// How long queued output may take to leave when the port closes. What is still queued then
// is discarded: the sending station repeats an exchange that was not answered.
constexpr int kCloseDrainMs = 1000;
// How often the driver's output queue is looked at while it empties.
constexpr int kDriverQueuePollMs = 2;

QString notOpen()
{
    return QStringLiteral("Die Schnittstelle ist nicht geöffnet");
}

QString outOfRange(const char *member, int value)
{
    return QStringLiteral("Ungültiger Eigenschaftswert %1 für %2")
        .arg(value)
        .arg(QLatin1String(member));
}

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
    case 3: return QSerialPort::HardwareControl; // with XON/XOFF added for 3
    default: return QSerialPort::NoFlowControl;
    }
}

} // namespace

// The QSerialPort that holds the descriptor. One that is not the port's own any more is let go
// without a close: QSerialPort closes (and first resets) whatever its descriptor names, in
// close() and in its destructor, both of which pass over a device that is not open.
class QtSerialPort::Device final : public QSerialPort
{
public:
    using QSerialPort::QSerialPort;

    // Neither a notification nor a close will touch the descriptor after this.
    void forgetDescriptor()
    {
        for (QSocketNotifier *notifier : findChildren<QSocketNotifier *>())
            notifier->setEnabled(false);
        setOpenMode(QIODevice::NotOpen);
    }
};

QtSerialPort::QtSerialPort(const SettingsStore &store, QObject *parent)
    : SerialPort(parent)
    , m_store(store)
{
    attachDevice();
}

QtSerialPort::~QtSerialPort()
{
    if (m_port->isOpen())
        drainAndClose();
}

void QtSerialPort::attachDevice()
{
    m_port = std::make_unique<Device>();
    connect(m_port.get(), &QSerialPort::readyRead, this, [this] {
        if (m_rThreshold > 0 && m_port->bytesAvailable() >= m_rThreshold)
            emit dataReceived();
    });
    // A failed read or write means the device has gone (an adapter pulled, the far end of the
    // line closed, the descriptor lost): give it up rather than be woken for it again and
    // again, and say so; a later open may succeed. A line that takes nothing for now (XOFF
    // received, CTS low) fails a write with a resource error too, but its device is still
    // there and its output waits in the queue.
    connect(m_port.get(), &QSerialPort::errorOccurred, this,
        [this](QSerialPort::SerialPortError error) {
            const bool failure = error == QSerialPort::ReadError || error == QSerialPort::WriteError
                                 || error == QSerialPort::ResourceError;
            if (!failure || !m_port->isOpen())
                return;
            const bool stalled = error == QSerialPort::ResourceError && m_port->bytesToWrite() > 0
                                 && deviceState() == DeviceState::Working;
            if (stalled) {
                m_port->clearError();
                return;
            }
            giveUp(m_port->errorString());
        });
}

bool QtSerialPort::portOpen() const
{
    return m_port->isOpen();
}

QtSerialPort::DeviceState QtSerialPort::deviceState() const
{
    // Closed behind the port's back, the descriptor no longer exists or its number has been
    // given to another file since.
    struct stat now = {};
    if (::fstat(m_port->handle(), &now) != 0 || now.st_dev != m_openedDevice
        || now.st_ino != m_openedInode)
        return DeviceState::NotOurs;
    pollfd entry {m_port->handle(), 0, 0};
    const bool failed =
        ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return failed ? DeviceState::Failed : DeviceState::Working;
}

QString QtSerialPort::failureText(DeviceState state) const
{
    return state == DeviceState::NotOurs
               ? QStringLiteral("Der Deskriptor von %1 ist geschlossen oder anderweitig vergeben")
                     .arg(m_port->portName())
               : QStringLiteral("%1 ist getrennt oder meldet einen Fehler").arg(m_port->portName());
}

void QtSerialPort::checkDevice()
{
    if (!m_port->isOpen())
        return;
    if (const DeviceState state = deviceState(); state != DeviceState::Working)
        giveUp(failureText(state));
}

void QtSerialPort::giveUp(const QString &reason)
{
    fail(DeviceError, reason);
    if (deviceState() == DeviceState::NotOurs)
        abandonDevice();
    else
        closeDevice(true);
    emit portLost(m_error);
}

void QtSerialPort::abandonDevice()
{
    // The old device object may be on the call stack (its failure report brought us here): it
    // goes with the next pass of the event loop, or with this port, and never closes anything.
    Device *old = m_port.release();
    old->disconnect(this);
    old->forgetDescriptor();
    old->setParent(this);
    old->deleteLater();
    attachDevice();
}

QString QtSerialPort::deviceName(int number) const
{
    return PortStore::device(m_store, number);
}

bool QtSerialPort::fail(int number, const QString &text)
{
    m_errorNumber = number;
    m_error = text;
    return false;
}

QString QtSerialPort::takeDeviceError()
{
    const QString reason = m_port->errorString();
    m_port->clearError();
    return reason;
}

bool QtSerialPort::setCommPort(int number)
{
    if (number < 1 || number > kMaxPortNumber)
        return fail(
            InvalidPortNumber, QStringLiteral("Ungültige Schnittstellennummer %1").arg(number));
    if (m_port->isOpen())
        return fail(PortOpen, QStringLiteral("Die Schnittstelle ist geöffnet"));
    m_commPort = number;
    return true;
}

bool QtSerialPort::apply(const QString &settings, int handshaking)
{
    const auto line = LineSettings::parse(settings);
    if (!line)
        return fail(InvalidPropertyValue,
            QStringLiteral("Ungültige Schnittstelleneinstellung \"%1\"").arg(settings));
    if (!m_port->isOpen())
        return true;
    const bool applied = m_port->setBaudRate(line->baudRate)
                         && m_port->setParity(parityOf(line->parity))
                         && m_port->setDataBits(static_cast<QSerialPort::DataBits>(line->dataBits))
                         && m_port->setStopBits(stopBitsOf(line->stopBits))
                         && m_port->setFlowControl(flowControlOf(handshaking))
                         && (handshaking != 3 || addSoftwareFlowControl());
    if (!applied) {
        return fail(
            SettingFailed, QStringLiteral("Die Schnittstelle kann \"%1\" nicht einstellen: %2")
                               .arg(settings, takeDeviceError()));
    }
    return true;
}

bool QtSerialPort::addSoftwareFlowControl()
{
    termios line {};
    if (::tcgetattr(m_port->handle(), &line) != 0)
        return false;
    line.c_iflag |= IXON | IXOFF;
    return ::tcsetattr(m_port->handle(), TCSANOW, &line) == 0;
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
        return fail(InvalidPropertyValue, QStringLiteral("Ungültiges Handshaking %1").arg(mode));
    if (!apply(m_settings, mode))
        return false;
    m_handshaking = mode;
    return true;
}

bool QtSerialPort::setPortOpen(bool open)
{
    if (open == m_port->isOpen())
        return true;
    if (!open) {
        drainAndClose();
        return true;
    }
    const QString device = deviceName(m_commPort);
    m_port->setPortName(device);
    if (!m_port->open(QIODevice::ReadWrite)) {
        const QString reason = takeDeviceError();
        const QString advice = deviceRefusalAdvice(device, reason);
        return fail(PortNotAvailable, QStringLiteral("COM%1 (%2) kann nicht geöffnet werden: %3%4")
                                          .arg(m_commPort)
                                          .arg(device, reason, advice));
    }
    // What the descriptor names now: the port's own file, for as long as it is open.
    struct stat opened = {};
    if (::fstat(m_port->handle(), &opened) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        m_port->close();
        return fail(PortNotAvailable, QStringLiteral("COM%1 (%2) kann nicht geöffnet werden: %3")
                                          .arg(m_commPort)
                                          .arg(device, reason));
    }
    m_openedDevice = opened.st_dev;
    m_openedInode = opened.st_ino;
    if (!apply(m_settings, m_handshaking)) {
        m_port->close();
        return false;
    }
    // Opening raises DTR; a device without modem lines (a pseudo-terminal) keeps it as it is.
    if (!m_dtrEnable && !m_port->setDataTerminalReady(false))
        m_port->clearError();
    return true;
}

void QtSerialPort::drainAndClose()
{
    // A descriptor that is not the port's own any more is neither drained nor closed.
    if (deviceState() == DeviceState::NotOurs) {
        abandonDevice();
        return;
    }
    // Neither a receive notification nor a failure report for a port that is closing.
    const QSignalBlocker quiet(m_port.get());
    // What was queued (an ACK) should reach the line before the close, but a line held off by
    // its flow control (CTS low, XOFF received) may take nothing for ever: one deadline for
    // both queues. Qt's queue first; each wait hands a piece to the driver.
    const QDeadlineTimer deadline(kCloseDrainMs);
    while (m_port->bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!m_port->waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            break;
    }
    // Then the driver's queue, which only the line itself empties; nothing tells when it has,
    // so it is looked at until it is empty or the time is up.
    while (driverOutputQueue() > 0 && !deadline.hasExpired())
        QThread::msleep(kDriverQueuePollMs);
    closeDevice(m_port->bytesToWrite() > 0 || driverOutputQueue() > 0);
}

int QtSerialPort::driverOutputQueue() const
{
    int queued = 0;
    return ::ioctl(m_port->handle(), TIOCOUTQ, &queued) == 0 ? queued : 0;
}

void QtSerialPort::closeDevice(bool discardOutput)
{
    // A device closed with output pending waits for it to leave (up to 30 s on a UART) before
    // the close returns; emptied first, the close has nothing to wait for. Output that has
    // left is never discarded: on a pseudo-terminal that would take back what the far end
    // has not read yet.
    if (discardOutput)
        ::tcflush(m_port->handle(), TCOFLUSH);
    m_port->close();
    m_port->clearError();
}

QByteArray QtSerialPort::input()
{
    return m_inputLen > 0 ? m_port->read(m_inputLen) : m_port->readAll();
}

bool QtSerialPort::output(const QByteArray &bytes)
{
    if (!m_port->isOpen())
        return fail(PortNotOpen, notOpen());
    // Bytes for the nurse-call line never go to a file that has taken the descriptor's number.
    if (const DeviceState state = deviceState(); state != DeviceState::Working) {
        giveUp(failureText(state));
        return false;
    }
    if (m_port->write(bytes) != bytes.size()) {
        giveUp(takeDeviceError());
        return false;
    }
    // An ACK is due at once: hand it to the driver now rather than on the next pass of the
    // event loop. Longer output is left to the event loop, which waits for room on the line.
    // A write that fails there gives the port up (errorOccurred).
    if (bytes.size() == 1)
        m_port->flush();
    return m_port->isOpen();
}

int QtSerialPort::outBufferCount() const
{
    return static_cast<int>(m_port->bytesToWrite());
}

bool QtSerialPort::setInputLen(int length)
{
    if (length < 0)
        return fail(InvalidPropertyValue, outOfRange("InputLen", length));
    m_inputLen = length;
    return true;
}

bool QtSerialPort::setRThreshold(int count)
{
    if (count < 0)
        return fail(InvalidPropertyValue, outOfRange("RThreshold", count));
    m_rThreshold = count;
    return true;
}

bool QtSerialPort::setSThreshold(int count)
{
    if (count < 0)
        return fail(InvalidPropertyValue, outOfRange("SThreshold", count));
    m_sThreshold = count;
    return true;
}

bool QtSerialPort::setParityReplace(const QString &character)
{
    m_parityReplace = character.left(1);
    return true;
}

bool QtSerialPort::setDtrEnable(bool enable)
{
    if (m_port->isOpen() && !m_port->setDataTerminalReady(enable)) {
        return fail(SettingFailed,
            QStringLiteral("DTR kann nicht gesetzt werden: %1").arg(takeDeviceError()));
    }
    m_dtrEnable = enable;
    return true;
}

std::optional<bool> QtSerialPort::holding(QSerialPort::PinoutSignal line)
{
    if (!m_port->isOpen()) {
        fail(PortNotOpen, notOpen());
        return std::nullopt;
    }
    const QSerialPort::PinoutSignals lines = m_port->pinoutSignals();
    if (m_port->error() != QSerialPort::NoError) {
        fail(SettingFailed,
            QStringLiteral("Die Leitungen können nicht gelesen werden: %1").arg(takeDeviceError()));
        return std::nullopt;
    }
    return lines.testFlag(line);
}

std::optional<bool> QtSerialPort::cdHolding()
{
    return holding(QSerialPort::DataCarrierDetectSignal);
}

std::optional<bool> QtSerialPort::ctsHolding()
{
    return holding(QSerialPort::ClearToSendSignal);
}

std::optional<bool> QtSerialPort::dsrHolding()
{
    return holding(QSerialPort::DataSetReadySignal);
}
