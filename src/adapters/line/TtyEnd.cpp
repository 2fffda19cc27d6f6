#include "adapters/line/TtyEnd.h"

#include "adapters/DeviceRefusal.h"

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

// How often the driver's output queue is looked at while it empties.
constexpr int kDriverQueuePollMs = 2;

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

// The QSerialPort that holds the descriptor. One that is not the end's own any more is let go
// without a close: QSerialPort closes (and first resets) whatever its descriptor names, in
// close() and in its destructor, both of which pass over a device that is not open.
class TtyEnd::Device final : public QSerialPort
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

TtyEnd::TtyEnd(const QString &device, QObject *parent)
    : LineEnd(parent)
    , m_port(std::make_unique<Device>(this)) // moves with the end to the reader's thread
{
    m_port->setPortName(device);
    connect(m_port.get(), &QSerialPort::readyRead, this, &LineEnd::readyRead);
    // A failed read or write means the device has gone (an adapter pulled, the far end of the
    // line closed, the descriptor lost): give it up rather than be woken for it again and
    // again. A line that takes nothing for now (XOFF received, CTS low) fails a write with a
    // resource error too, but its device is still there and its output waits in the queue.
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

TtyEnd::~TtyEnd()
{
    if (m_port->isOpen())
        close(std::chrono::milliseconds(0));
}

bool TtyEnd::open(QString *error)
{
    if (!m_port->open(QIODevice::ReadWrite)) {
        const QString reason = takeDeviceError();
        *error = reason + deviceRefusalAdvice(m_port->portName(), reason);
        return false;
    }
    // What the descriptor names now: the end's own file, for as long as it is open.
    struct stat opened = {};
    if (::fstat(m_port->handle(), &opened) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        m_port->close();
        return false;
    }
    m_openedDevice = opened.st_dev;
    m_openedInode = opened.st_ino;
    return true;
}

bool TtyEnd::isConnected() const
{
    return m_port->isOpen();
}

QByteArray TtyEnd::read()
{
    return m_port->readAll();
}

qint64 TtyEnd::pendingOutput() const
{
    return m_port->bytesToWrite();
}

TtyEnd::DeviceState TtyEnd::deviceState() const
{
    // Closed behind the end's back, the descriptor no longer exists or its number has been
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

QString TtyEnd::failureText(DeviceState state) const
{
    return state == DeviceState::NotOurs
               ? QStringLiteral("Der Deskriptor von %1 ist geschlossen oder anderweitig vergeben")
                     .arg(m_port->portName())
               : QStringLiteral("%1 ist getrennt oder meldet einen Fehler").arg(m_port->portName());
}

std::optional<QString> TtyEnd::check()
{
    if (!m_port->isOpen())
        return std::nullopt;
    const DeviceState state = deviceState();
    if (state == DeviceState::Working)
        return std::nullopt;
    const QString reason = failureText(state);
    giveUp(reason);
    return reason;
}

void TtyEnd::giveUp(const QString &reason)
{
    if (deviceState() == DeviceState::NotOurs)
        m_port->forgetDescriptor();
    else
        closeDevice(true);
    emit failed(reason);
}

QString TtyEnd::takeDeviceError()
{
    const QString reason = m_port->errorString();
    m_port->clearError();
    return reason;
}

bool TtyEnd::apply(const LineSettings &settings, int handshaking, QString *error)
{
    const bool applied =
        m_port->setBaudRate(settings.baudRate) && m_port->setParity(parityOf(settings.parity))
        && m_port->setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits))
        && m_port->setStopBits(stopBitsOf(settings.stopBits))
        && m_port->setFlowControl(flowControlOf(handshaking))
        && (handshaking % 2 == 0 || onlyXonRestarts());
    if (!applied)
        *error = takeDeviceError();
    return applied;
}

bool TtyEnd::onlyXonRestarts()
{
    termios line {};
    if (::tcgetattr(m_port->handle(), &line) != 0)
        return false;
    line.c_iflag |= IXON | IXOFF;
    line.c_iflag &= ~tcflag_t {IXANY};
    return ::tcsetattr(m_port->handle(), TCSANOW, &line) == 0;
}

bool TtyEnd::setDtr(bool on, QString *error)
{
    if (m_port->setDataTerminalReady(on))
        return true;
    *error = takeDeviceError();
    return false;
}

std::optional<LineEnd::ModemLines> TtyEnd::modemLines(QString *error)
{
    const QSerialPort::PinoutSignals lines = m_port->pinoutSignals();
    if (m_port->error() != QSerialPort::NoError) {
        *error = takeDeviceError();
        return std::nullopt;
    }
    return ModemLines {lines.testFlag(QSerialPort::DataCarrierDetectSignal),
        lines.testFlag(QSerialPort::ClearToSendSignal),
        lines.testFlag(QSerialPort::DataSetReadySignal)};
}

bool TtyEnd::write(QByteArrayView bytes)
{
    if (!m_port->isOpen())
        return false;
    // Bytes for the nurse-call line never go to a file that has taken the descriptor's number.
    if (const DeviceState state = deviceState(); state != DeviceState::Working) {
        giveUp(failureText(state));
        return false;
    }
    if (m_port->write(bytes.data(), bytes.size()) != bytes.size()) {
        giveUp(takeDeviceError());
        return false;
    }
    // To the driver now, as far as the line takes it; the rest leaves as the line takes it. A
    // write that fails there gives the line up (errorOccurred).
    m_port->flush();
    return m_port->isOpen();
}

void TtyEnd::close(std::chrono::milliseconds drain)
{
    if (!m_port->isOpen())
        return;
    // A descriptor that is not the end's own any more is neither drained nor closed.
    if (deviceState() == DeviceState::NotOurs) {
        m_port->forgetDescriptor();
        return;
    }
    // Neither a receive notification nor a failure report for a line that is closing.
    const QSignalBlocker quiet(m_port.get());
    // What was queued (an ACK) should reach the line before the close, but a line held off by
    // its flow control (CTS low, XOFF received) may take nothing for ever: one deadline for
    // both queues. Qt's queue first; each wait hands a piece to the driver.
    const QDeadlineTimer deadline(drain);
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

int TtyEnd::driverOutputQueue() const
{
    int queued = 0;
    return ::ioctl(m_port->handle(), TIOCOUTQ, &queued) == 0 ? queued : 0;
}

void TtyEnd::closeDevice(bool discardOutput)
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
