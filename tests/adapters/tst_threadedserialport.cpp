#include "adapters/line/ThreadedSerialPort.h"
#include "fakes/FakeSettingsStore.h"
#include "support/OpenDescriptor.h"
#include "support/PseudoTerminal.h"
#include "support/TestMain.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kWaitMs = PseudoTerminal::kWaitMs;

// Every byte value once.
QByteArray allByteValues()
{
    QByteArray bytes(256, '\0');
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<char>(i);
    return bytes;
}

} // namespace

class TestThreadedSerialPort : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void deviceOfPortNumber_data();
    void deviceOfPortNumber();
    void opensTheDeviceOfItsPortNumber();
    void refusesPortNumbers_data();
    void refusesPortNumbers();
    void missingDeviceFailsAndStaysClosed();
    void invalidSettingsTextKeepsTheOldText_data();
    void invalidSettingsTextKeepsTheOldText();
    void lineSettingsReachTheDevice_data();
    void lineSettingsReachTheDevice();
    void handshakesChangeOnTheOpenPort();
    void failuresCarryTheirNumbers_data();
    void failuresCarryTheirNumbers();
    void inputLengthLimitsEachInput();
    void receiveThresholdHoldsTheNotification_data();
    void receiveThresholdHoldsTheNotification();
    void parityIsRefusedByThePseudoTerminal();
    void receivedBytesArriveUnchanged();
    void outputReachesTheLine();
    void queuedBytesGoOutBeforeTheClose_data();
    void queuedBytesGoOutBeforeTheClose();
    void reopensAfterClose();
    void keptSelectionIsAnsweredAtTheNextOpening();
    void networkLineStaysConnectedOverAReopen();
    void farEndGoneWithARecordIsOneLoss_data();
    void farEndGoneWithARecordIsOneLoss();
    void closeOfAStalledLineIsBounded_data();
    void closeOfAStalledLineIsBounded();
    void lostLineIsReportedAndComesBack_data();
    void lostLineIsReportedAndComesBack();
    void closingALineThatHasGoneIsNoLoss();
    void deadDescriptorIsALostPort_data();
    void deadDescriptorIsALostPort();

private:
    // Opens the port on the pseudo-terminal as port number 1.
    bool openOnPty();
    // Opens the port as port number 1 on a raw TCP line to the server, which it starts; the
    // server's end of the connection once the port is connected, else nothing.
    QTcpSocket *openOnServer(QTcpServer &server);
    // Collects what the port delivers through its receive notification until count bytes came.
    QByteArray receive(qsizetype count);
    // Takes input until count bytes came, whether a notification came or not; the size of
    // each piece goes to pieces.
    QByteArray collect(qsizetype count, QList<qsizetype> *pieces = nullptr);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PseudoTerminal> m_pty;
    FakeSettingsStore m_store;
    std::unique_ptr<ThreadedSerialPort> m_port;
};

void TestThreadedSerialPort::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_pty = std::make_unique<PseudoTerminal>();
    QVERIFY(m_pty->isValid());
    m_store = FakeSettingsStore();
    m_port = std::make_unique<ThreadedSerialPort>(m_store);
}

void TestThreadedSerialPort::cleanup()
{
    // The port goes before the far end, so it never sees the line hang up.
    m_port.reset();
    m_pty.reset();
    m_dir.reset();
}

bool TestThreadedSerialPort::openOnPty()
{
    m_store.setValue(QStringLiteral("Schnittstellen"), QStringLiteral("Com1"), m_pty->slave());
    return m_port->setPortOpen(true);
}

QTcpSocket *TestThreadedSerialPort::openOnServer(QTcpServer &server)
{
    if (!server.listen(QHostAddress::LocalHost))
        return nullptr;
    m_store.setValue(QStringLiteral("Schnittstellen"), QStringLiteral("Com1"),
        QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort()));
    QSignalSpy connected(m_port.get(), &SerialPort::connected);
    if (!m_port->setPortOpen(true) || !server.waitForNewConnection(kWaitMs))
        return nullptr;
    QTcpSocket *farEnd = server.nextPendingConnection();
    const bool made = m_port->portConnected() || connected.wait(kWaitMs);
    return made ? farEnd : nullptr;
}

QByteArray TestThreadedSerialPort::receive(qsizetype count)
{
    QSignalSpy dataReceived(m_port.get(), &SerialPort::dataReceived);
    QByteArray received = m_port->input();
    while (received.size() < count && dataReceived.wait(kWaitMs))
        received += m_port->input();
    return received;
}

QByteArray TestThreadedSerialPort::collect(qsizetype count, QList<qsizetype> *pieces)
{
    QByteArray received;
    const QDeadlineTimer deadline(kWaitMs);
    while (received.size() < count && !deadline.hasExpired()) {
        const QByteArray piece = m_port->input();
        if (piece.isEmpty()) {
            // Lets the port's device notifier run, which fills its buffer.
            QTest::qWait(5);
            continue;
        }
        if (pieces)
            pieces->append(piece.size());
        received += piece;
    }
    return received;
}

// Each row: the store's entries ("key=value;..."), the port number and its device.
void TestThreadedSerialPort::deviceOfPortNumber_data()
{
    QTest::addColumn<QString>("entries");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("device");

    QTest::newRow("configured") << "Com1=/dev/ttyUSB0" << 1 << "/dev/ttyUSB0";
    QTest::newRow("default of port 1") << "" << 1 << "/dev/ttyS0";
    QTest::newRow("default of port 16") << "" << 16 << "/dev/ttyS15";
    QTest::newRow("another port's key does not count") << "Com2=/dev/ttyUSB1" << 1 << "/dev/ttyS0";
    QTest::newRow("each port its own key")
        << "Com1=/dev/ttyUSB0;Com12=/dev/ttyACM3" << 12 << "/dev/ttyACM3";
    QTest::newRow("empty value means the default") << "Com3=" << 3 << "/dev/ttyS2";
}

void TestThreadedSerialPort::deviceOfPortNumber()
{
    QFETCH(QString, entries);
    QFETCH(int, number);
    QFETCH(QString, device);

    for (const QString &entry : entries.split(u';', Qt::SkipEmptyParts)) {
        const QStringList keyAndValue = entry.split(u'=');
        m_store.setValue(QStringLiteral("Schnittstellen"), keyAndValue.at(0), keyAndValue.at(1));
    }
    QCOMPARE(m_port->deviceName(number), device);
}

void TestThreadedSerialPort::opensTheDeviceOfItsPortNumber()
{
    const QString section = QStringLiteral("Schnittstellen");
    m_store.setValue(section, QStringLiteral("Com1"), m_dir->filePath("missing"));
    m_store.setValue(section, QStringLiteral("Com2"), m_pty->slave());

    QVERIFY(m_port->setCommPort(2));
    QVERIFY2(m_port->setPortOpen(true), qPrintable(m_port->errorText()));
    QVERIFY(m_port->portOpen());
    QCOMPARE(m_port->commPort(), 2);
    QVERIFY(m_pty->send("x"));
    QCOMPARE(receive(1), QByteArray("x"));
}

// Each row: the port number asked for, and whether the port is open at the time. The number
// in force stays.
void TestThreadedSerialPort::refusesPortNumbers_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("open");

    QTest::newRow("0") << 0 << false;
    QTest::newRow("17") << 17 << false;
    QTest::newRow("negative") << -1 << false;
    QTest::newRow("valid, but the port is open") << 2 << true;
}

void TestThreadedSerialPort::refusesPortNumbers()
{
    QFETCH(int, number);
    QFETCH(bool, open);

    if (open)
        QVERIFY(openOnPty());
    QVERIFY(!m_port->setCommPort(number));
    QVERIFY(!m_port->errorText().isEmpty());
    QCOMPARE(m_port->commPort(), 1);
    QCOMPARE(m_port->portOpen(), open);
}

void TestThreadedSerialPort::missingDeviceFailsAndStaysClosed()
{
    const QString missing = m_dir->filePath("ttyMissing");
    m_store.setValue(QStringLiteral("Schnittstellen"), QStringLiteral("Com1"), missing);

    QVERIFY(!m_port->setPortOpen(true));
    QVERIFY(!m_port->portOpen());
    QVERIFY2(m_port->errorText().contains(missing), qPrintable(m_port->errorText()));

    // The failure is not fatal: once the device is there, the port opens.
    QVERIFY2(openOnPty(), qPrintable(m_port->errorText()));
    QVERIFY(m_port->portOpen());
}

// Each row: an invalid settings text, and whether the port is open when it is set.
void TestThreadedSerialPort::invalidSettingsTextKeepsTheOldText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("open");

    const QStringList invalid {QStringLiteral("9600,x,8,1"), QStringLiteral("abc"), QString(),
        QStringLiteral("9600,n,8"), QStringLiteral("9600,n,8,1,1"), QStringLiteral("0,n,8,1"),
        QStringLiteral("fast,n,8,1"), QStringLiteral("9600,n,9,1"), QStringLiteral("9600,n,4,1"),
        QStringLiteral("9600,n,8,3"), QStringLiteral("9600,ne,8,1")};
    for (const bool open : {false, true}) {
        for (const QString &text : invalid) {
            QTest::addRow("%s port, \"%s\"", open ? "open" : "closed", qPrintable(text))
                << text << open;
        }
    }
}

void TestThreadedSerialPort::invalidSettingsTextKeepsTheOldText()
{
    QFETCH(QString, text);
    QFETCH(bool, open);

    const QString old = QStringLiteral("19200,n,8,1");
    QVERIFY(m_port->setSettings(old));
    if (open)
        QVERIFY2(openOnPty(), qPrintable(m_port->errorText()));

    QVERIFY(!m_port->setSettings(text));
    QVERIFY(!m_port->errorText().isEmpty());
    QCOMPARE(m_port->settings(), old);
    QCOMPARE(m_port->portOpen(), open);
}

// Each row: the settings text, the handshaking mode, and what the device must then be set
// to. The text is read back exactly as it was given. Set before opening or on the open port,
// the device ends up the same.
void TestThreadedSerialPort::lineSettingsReachTheDevice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<bool>("beforeOpening");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("twoStopBits");
    QTest::addColumn<bool>("rtsCts");
    QTest::addColumn<bool>("xonXoff");

    for (const bool before : {true, false}) {
        const char *when = before ? "before opening" : "while open";
        QTest::addRow("9600,n,8,1, %s", when)
            << "9600,n,8,1" << 0 << before << int {B9600} << false << false << false;
        QTest::addRow("19200 with two stop bits, %s", when)
            << "19200,n,8,2" << 0 << before << int {B19200} << true << false << false;
        QTest::addRow("blanks and capitals kept verbatim, %s", when)
            << " 4800, N ,8,1" << 0 << before << int {B4800} << false << false << false;
        QTest::addRow("XON/XOFF, %s", when)
            << "9600,n,8,1" << 1 << before << int {B9600} << false << false << true;
        QTest::addRow("RTS/CTS, %s", when)
            << "9600,n,8,1" << 2 << before << int {B9600} << false << true << false;
        QTest::addRow("both handshakes together, %s", when)
            << "9600,n,8,1" << 3 << before << int {B9600} << false << true << true;
    }
}

void TestThreadedSerialPort::lineSettingsReachTheDevice()
{
    QFETCH(QString, text);
    QFETCH(int, handshaking);
    QFETCH(bool, beforeOpening);
    QFETCH(int, speed);
    QFETCH(bool, twoStopBits);
    QFETCH(bool, rtsCts);
    QFETCH(bool, xonXoff);

    if (!beforeOpening)
        QVERIFY2(openOnPty(), qPrintable(m_port->errorText()));
    QVERIFY2(m_port->setSettings(text), qPrintable(m_port->errorText()));
    QVERIFY2(m_port->setHandshaking(handshaking), qPrintable(m_port->errorText()));
    if (beforeOpening)
        QVERIFY2(openOnPty(), qPrintable(m_port->errorText()));

    QCOMPARE(m_port->settings(), text);
    QCOMPARE(m_port->handshaking(), handshaking);
    const auto device = m_pty->slaveSettings();
    QVERIFY(device);
    QCOMPARE(static_cast<int>(::cfgetospeed(&*device)), speed);
    QCOMPARE((device->c_cflag & CSTOPB) != 0, twoStopBits);
    QCOMPARE((device->c_cflag & CRTSCTS) != 0, rtsCts);
    QCOMPARE((device->c_iflag & IXON) != 0, xonXoff);
    QCOMPARE((device->c_iflag & IXOFF) != 0, xonXoff);
    QVERIFY((device->c_iflag & IXANY) == 0); // only XON restarts output stopped by XOFF
    QCOMPARE(device->c_cflag & CSIZE, tcflag_t {CS8});
}

// From both handshakes back to one: the other one is gone from the device.
void TestThreadedSerialPort::handshakesChangeOnTheOpenPort()
{
    QVERIFY2(openOnPty(), qPrintable(m_port->errorText()));
    QVERIFY(m_port->setHandshaking(3));
    QVERIFY(m_port->setHandshaking(2));
    auto device = m_pty->slaveSettings();
    QVERIFY(device);
    QVERIFY((device->c_cflag & CRTSCTS) != 0);
    QVERIFY((device->c_iflag & (IXON | IXOFF)) == 0);
    QVERIFY(m_port->setHandshaking(3));
    QVERIFY(m_port->setHandshaking(1));
    device = m_pty->slaveSettings();
    QVERIFY((device->c_cflag & CRTSCTS) == 0);
    QVERIFY((device->c_iflag & IXON) != 0);
}

// Each row: a failing member and the error number it leaves.
void TestThreadedSerialPort::failuresCarryTheirNumbers_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("number");
    QTest::newRow("port number 17") << "commPort17" << int {SerialPort::InvalidPortNumber};
    QTest::newRow("port number while open") << "commPortOpen" << int {SerialPort::PortOpen};
    QTest::newRow("missing device") << "openMissing" << int {SerialPort::PortNotAvailable};
    QTest::newRow("invalid settings text") << "settings" << int {SerialPort::InvalidPropertyValue};
    QTest::newRow("handshaking 4") << "handshaking" << int {SerialPort::InvalidPropertyValue};
    QTest::newRow("parity on a pseudo-terminal") << "parity" << int {SerialPort::SettingFailed};
    QTest::newRow("negative input length") << "inputLen" << int {SerialPort::InvalidPropertyValue};
    QTest::newRow("negative receive threshold")
        << "rThreshold" << int {SerialPort::InvalidPropertyValue};
    QTest::newRow("negative send threshold")
        << "sThreshold" << int {SerialPort::InvalidPropertyValue};
    QTest::newRow("output while closed") << "output" << int {SerialPort::PortNotOpen};
    QTest::newRow("CD while closed") << "cd" << int {SerialPort::PortNotOpen};
    QTest::newRow("CTS while closed") << "cts" << int {SerialPort::PortNotOpen};
    QTest::newRow("DSR while closed") << "dsr" << int {SerialPort::PortNotOpen};
}

void TestThreadedSerialPort::failuresCarryTheirNumbers()
{
    QFETCH(QString, member);
    QFETCH(int, number);
    bool failed = false;
    if (member == u"commPort17") {
        failed = !m_port->setCommPort(17);
    } else if (member == u"commPortOpen") {
        QVERIFY(openOnPty());
        failed = !m_port->setCommPort(2);
    } else if (member == u"openMissing") {
        m_store.setValue(
            QStringLiteral("Schnittstellen"), QStringLiteral("Com1"), m_dir->filePath("missing"));
        failed = !m_port->setPortOpen(true);
    } else if (member == u"settings") {
        failed = !m_port->setSettings(QStringLiteral("9600,x,8,1"));
    } else if (member == u"handshaking") {
        failed = !m_port->setHandshaking(4);
    } else if (member == u"parity") {
        QVERIFY(openOnPty());
        failed = !m_port->setSettings(QStringLiteral("9600,e,7,1"));
    } else if (member == u"inputLen") {
        failed = !m_port->setInputLen(-1);
    } else if (member == u"rThreshold") {
        failed = !m_port->setRThreshold(-1);
    } else if (member == u"sThreshold") {
        failed = !m_port->setSThreshold(-1);
    } else if (member == u"output") {
        failed = !m_port->output("\x06");
    } else if (member == u"cd") {
        failed = !m_port->cdHolding();
    } else if (member == u"cts") {
        failed = !m_port->ctsHolding();
    } else if (member == u"dsr") {
        failed = !m_port->dsrHolding();
    }
    QVERIFY(failed);
    QCOMPARE(m_port->errorNumber(), number);
    QVERIFY(!m_port->errorText().isEmpty());
}

void TestThreadedSerialPort::inputLengthLimitsEachInput()
{
    QVERIFY2(openOnPty(), qPrintable(m_port->errorText()));
    QVERIFY(m_port->setInputLen(2));
    QVERIFY(m_pty->send("abcde"));
    QList<qsizetype> pieces;
    QCOMPARE(collect(5, &pieces), QByteArray("abcde"));
    for (const qsizetype piece : std::as_const(pieces))
        QVERIFY(piece <= 2);
}

// Each row: the receive threshold, what arrives in two pieces, and after which piece the
// receive notification came (0: never).
void TestThreadedSerialPort::receiveThresholdHoldsTheNotification_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("notifiedAfter");
    QTest::newRow("1: at once") << 1 << 1;
    QTest::newRow("3: once three bytes wait") << 3 << 2;
    QTest::newRow("0: never") << 0 << 0;
}

void TestThreadedSerialPort::receiveThresholdHoldsTheNotification()
{
    QFETCH(int, threshold);
    QFETCH(int, notifiedAfter);
    QVERIFY2(openOnPty(), qPrintable(m_port->errorText()));
    QVERIFY(m_port->setRThreshold(threshold));
    QCOMPARE(m_port->rThreshold(), threshold);
    QSignalSpy dataReceived(m_port.get(), &SerialPort::dataReceived);
    QVERIFY(m_pty->send("ab"));
    // Two bytes arrive; the notification is due now only when the threshold allows it.
    QCOMPARE(dataReceived.wait(notifiedAfter == 1 ? kWaitMs : 300), notifiedAfter == 1);
    QVERIFY(m_pty->send("c"));
    if (notifiedAfter == 2)
        QVERIFY(dataReceived.wait(kWaitMs));
    else if (notifiedAfter == 0)
        QVERIFY(!dataReceived.wait(300));
    // Whatever the notification did, the bytes wait for the next input.
    QCOMPARE(collect(3), QByteArray("abc"));
}

// A Linux pseudo-terminal keeps 8 data bits without parity whatever it is told, and Qt
// reports that as an unsupported setting ("Invalid argument"). The port passes it on as its
// own error: refused on the open port (which keeps its old settings and stays usable), and a
// refused open when the text was taken while the port was closed.
void TestThreadedSerialPort::parityIsRefusedByThePseudoTerminal()
{
    const QString parity = QStringLiteral("9600,e,7,1");

    QVERIFY2(openOnPty(), qPrintable(m_port->errorText()));
    QVERIFY(!m_port->setSettings(parity));
    QVERIFY2(m_port->errorText().contains(parity), qPrintable(m_port->errorText()));
    QCOMPARE(m_port->settings(), QStringLiteral("9600,n,8,1"));
    QVERIFY(m_port->portOpen());
    QVERIFY(m_pty->send("ok"));
    QCOMPARE(receive(2), QByteArray("ok"));

    QVERIFY(m_port->setPortOpen(false));
    QVERIFY(m_port->setSettings(parity)); // not known to be refused until the device is open
    QCOMPARE(m_port->settings(), parity);
    QVERIFY(!m_port->setPortOpen(true));
    QVERIFY(!m_port->portOpen());
    QVERIFY2(m_port->errorText().contains(parity), qPrintable(m_port->errorText()));

    QVERIFY(m_port->setSettings(QStringLiteral("9600,n,8,1")));
    QVERIFY2(m_port->setPortOpen(true), qPrintable(m_port->errorText()));
}

void TestThreadedSerialPort::receivedBytesArriveUnchanged()
{
    QVERIFY2(openOnPty(), qPrintable(m_port->errorText()));
    // Raw: no XON/XOFF, CR/LF or control-character handling on the way in.
    const QByteArray bytes = allByteValues() + allByteValues();
    QVERIFY(m_pty->send(bytes));
    QCOMPARE(receive(bytes.size()).toHex(' '), bytes.toHex(' '));
    QCOMPARE(m_port->input(), QByteArray());
}

void TestThreadedSerialPort::outputReachesTheLine()
{
    QVERIFY2(openOnPty(), qPrintable(m_port->errorText()));
    const QByteArray bytes = allByteValues();
    QVERIFY(m_port->output(bytes));
    // Sending runs with the event loop; what is not sent yet counts as waiting.
    QTRY_COMPARE_WITH_TIMEOUT(m_port->outBufferCount(), 0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_pty->arrived().toHex(' '), bytes.toHex(' '), kWaitMs);
}

// Each row: the bytes queued with output(), in how many calls, and how the port is closed
// right after, with no event handled in between. The far end reads meanwhile, on a thread of
// its own, as a line would take the bytes; a pseudo-terminal holds only some kilobytes unread.
void TestThreadedSerialPort::queuedBytesGoOutBeforeTheClose_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("calls");
    QTest::addColumn<bool>("byDestruction");

    const QByteArray ack(1, '\x06');
    QTest::newRow("ACK, then closed") << ack << 1 << false;
    QTest::newRow("ACK, then destroyed") << ack << 1 << true;
    QTest::newRow("two ACKs at once, then closed") << ack.repeated(2) << 1 << false;
    QTest::newRow("ACK and ACK, then closed") << ack.repeated(2) << 2 << false;
    QTest::newRow("a block in four parts, then closed")
        << allByteValues().repeated(4) << 4 << false;
    QTest::newRow("64 KiB in four parts, then closed")
        << allByteValues().repeated(256) << 4 << false;
    QTest::newRow("64 KiB at once, then destroyed") << allByteValues().repeated(256) << 1 << true;
}

void TestThreadedSerialPort::queuedBytesGoOutBeforeTheClose()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, calls);
    QFETCH(bool, byDestruction);

    QVERIFY2(openOnPty(), qPrintable(m_port->errorText()));
    const qsizetype part = bytes.size() / calls;
    for (int i = 0; i < calls; ++i)
        QVERIFY(m_port->output(bytes.mid(i * part, i + 1 == calls ? -1 : part)));

    QByteArray arrived;
    std::thread farEnd([&] { arrived = m_pty->awaitArrived(bytes.size()); });
    bool closed = false;
    int left = -1;
    if (byDestruction) {
        m_port.reset();
    } else {
        closed = m_port->setPortOpen(false) && !m_port->portOpen();
        left = m_port->outBufferCount();
    }
    farEnd.join();

    if (!byDestruction) {
        QVERIFY(closed);
        QCOMPARE(left, 0);
    }
    QCOMPARE(arrived.size(), bytes.size());
    QVERIFY(arrived == bytes);
}

void TestThreadedSerialPort::reopensAfterClose()
{
    QVERIFY2(openOnPty(), qPrintable(m_port->errorText()));

    // Bytes the port holds unread when it closes are gone after reopening.
    QSignalSpy dataReceived(m_port.get(), &SerialPort::dataReceived);
    QVERIFY(m_pty->send("old"));
    QVERIFY(dataReceived.wait(kWaitMs));
    QVERIFY(m_port->setPortOpen(false));
    QVERIFY(!m_port->output("x"));
    QVERIFY(!m_port->errorText().isEmpty());

    QVERIFY2(m_port->setPortOpen(true), qPrintable(m_port->errorText()));
    QVERIFY(m_port->portOpen());
    QCOMPARE(m_port->input(), QByteArray());

    QVERIFY(m_pty->send("new"));
    QCOMPARE(receive(3), QByteArray("new"));
    QVERIFY(m_port->output(QByteArray(1, '\x06')));
    QTRY_COMPARE_WITH_TIMEOUT(m_pty->arrived(), QByteArray(1, '\x06'), kWaitMs);
}

// A selection read while the receive engine was not waiting for one, and not yet told of when
// the port closed (a lost line, say), waits for the next opening. The engine, waiting for a
// selection by then, has it answered once the line is open: once, and marked as answered.
// (A second descriptor on the device keeps the bytes the port has not read yet; what it has
// read is what the opening must answer.)
void TestThreadedSerialPort::keptSelectionIsAnsweredAtTheNextOpening()
{
    const QByteArray selection("\x04"
                               "1\x05"
                               "2");
    const QByteArray ack(1, '\x06');
    QVERIFY2(openOnPty(), qPrintable(m_port->errorText()));
    const int device = ::open(m_pty->slave().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(device >= 0);
    const auto closeDevice = qScopeGuard([device] { ::close(device); });
    m_port->watchSelections({}, false);

    QVERIFY(m_pty->send(selection));
    // Read by the port, without the events that would tell the main thread of them.
    const QDeadlineTimer deadline(kWaitMs);
    for (int unread = 1; unread > 0 && !deadline.hasExpired();) {
        QThread::msleep(20);
        if (::ioctl(device, FIONREAD, &unread) != 0)
            break;
    }
    QVERIFY(m_port->setPortOpen(false));
    m_port->watchSelections({}, true);
    QSignalSpy dataReceived(m_port.get(), &SerialPort::dataReceived);
    QVERIFY2(m_port->setPortOpen(true), qPrintable(m_port->errorText()));

    QCOMPARE(m_pty->awaitArrived(1), ack);
    QVERIFY(dataReceived.wait(kWaitMs));
    QCOMPARE(m_port->input(), selection);
    QVERIFY(m_port->selectionAnswered());
    QCOMPARE(m_pty->arrived(), ack);
}

// The receive engine closes and opens the port at once after every record: a line over the
// network keeps its connection then (a device server drops what arrives while it has none),
// and what had arrived is discarded as on a device. A close that no opening follows ends the
// connection.
void TestThreadedSerialPort::networkLineStaysConnectedOverAReopen()
{
    QTcpServer server;
    QTcpSocket *farEnd = openOnServer(server);
    QVERIFY2(farEnd != nullptr, qPrintable(m_port->errorText()));

    QSignalSpy dataReceived(m_port.get(), &SerialPort::dataReceived);
    farEnd->write("old");
    QVERIFY(dataReceived.wait(kWaitMs));
    QVERIFY(m_port->setPortOpen(false));
    QVERIFY(!m_port->portConnected());
    QVERIFY2(m_port->setPortOpen(true), qPrintable(m_port->errorText()));
    QVERIFY(m_port->portConnected());

    farEnd->write("new");
    QCOMPARE(receive(3), QByteArray("new"));
    QVERIFY(m_port->output(QByteArray(1, '\x06')));
    QTRY_VERIFY_WITH_TIMEOUT(farEnd->bytesAvailable() > 0, kWaitMs);
    QCOMPARE(farEnd->readAll(), QByteArray(1, '\x06'));
    QVERIFY(!server.hasPendingConnections());
    QCOMPARE(farEnd->state(), QAbstractSocket::ConnectedState);

    QSignalSpy farEndGone(farEnd, &QTcpSocket::disconnected);
    QVERIFY(m_port->setPortOpen(false));
    QVERIFY(farEndGone.wait(kWaitMs));
}

// The far end sends a record and goes at once, and the port is not told of either before both
// came. The receive engine takes the record, answers it and closes and opens the port again.
// Where the answer finds the line gone, the loss is reported there and the opening makes a new
// connection, which the old line's failure must not take down. Where no answer is sent, the
// held connection is taken up again: its failure is reported on it all the same.
void TestThreadedSerialPort::farEndGoneWithARecordIsOneLoss_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("the answer finds the line gone") << true;
    QTest::newRow("the held line is taken up again") << false;
}

void TestThreadedSerialPort::farEndGoneWithARecordIsOneLoss()
{
    QFETCH(bool, answered);
    QTcpServer server;
    QTcpSocket *farEnd = openOnServer(server);
    QVERIFY2(farEnd != nullptr, qPrintable(m_port->errorText()));

    QSignalSpy lost(m_port.get(), &SerialPort::portLost);
    connect(m_port.get(), &SerialPort::dataReceived, this, [this, answered] {
        m_port->input();
        if (answered)
            m_port->output(QByteArray(1, '\x06'));
        m_port->setPortOpen(false);
        m_port->setPortOpen(true);
    });
    farEnd->write("record");
    QVERIFY(farEnd->waitForBytesWritten(kWaitMs));
    farEnd->abort();
    // The reader reads the record and the end of the connection while this thread handles no
    // events; on a slower machine the two may be told apart, which this test accepts as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    QVERIFY(lost.wait(kWaitMs));
    if (answered) {
        QVERIFY(server.waitForNewConnection(kWaitMs));
        QTcpSocket *newFarEnd = server.nextPendingConnection();
        QSignalSpy newFarEndGone(newFarEnd, &QTcpSocket::disconnected);
        QVERIFY(!newFarEndGone.wait(500));
        QVERIFY(m_port->portConnected());
    } else {
        QVERIFY(!m_port->portOpen());
    }
    QCOMPARE(lost.size(), 1);
}

// Each row: the handshaking mode, how the line stalls, and whether the port is closed or
// destroyed (as at the program's end). A line that takes nothing must not hold up the close:
// what is queued gets about a second, the rest is discarded. A pseudo-terminal stalls on XOFF
// and when its far end reads nothing until its buffer is full; it takes RTS/CTS but never
// holds output back for it, and it has no transmit queue of its own that a close could wait
// for (a UART's close waits up to 30 s), so the rows show the bound on the waits for the
// queue of Qt and of the line.
void TestThreadedSerialPort::closeOfAStalledLineIsBounded_data()
{
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<bool>("xoff");
    QTest::addColumn<bool>("byDestruction");

    QTest::newRow("far end reads nothing, closed") << 0 << false << false;
    QTest::newRow("far end reads nothing, destroyed") << 0 << false << true;
    QTest::newRow("XOFF received, closed") << 1 << true << false;
    QTest::newRow("XOFF received, destroyed") << 1 << true << true;
    QTest::newRow("RTS/CTS, far end reads nothing, closed") << 2 << false << false;
}

void TestThreadedSerialPort::closeOfAStalledLineIsBounded()
{
    QFETCH(int, handshaking);
    QFETCH(bool, xoff);
    QFETCH(bool, byDestruction);

    QVERIFY(m_port->setHandshaking(handshaking));
    QVERIFY2(openOnPty(), qPrintable(m_port->errorText()));
    const QByteArray ack(1, '\x06');
    QByteArray queued;
    if (xoff) {
        QVERIFY(m_pty->stopPortOutput());
        queued = ack;
    } else {
        // Far more than the pseudo-terminal holds unread.
        queued = QByteArray(1024 * 1024, 'a');
    }
    QSignalSpy lost(m_port.get(), &SerialPort::portLost);
    QVERIFY(m_port->output(queued));
    QCoreApplication::processEvents(); // the line takes what it can
    // A stalled line is no lost line.
    QVERIFY(m_port->portOpen());
    QCOMPARE(lost.size(), 0);

    QElapsedTimer closing;
    closing.start();
    if (byDestruction)
        m_port.reset();
    else
        QVERIFY(m_port->setPortOpen(false));
    const qint64 closeMs = closing.elapsed();
    // A hang detector, not a measure: the close waits about a second.
    QVERIFY2(closeMs < 5000, qPrintable(QStringLiteral("the close took %1 ms").arg(closeMs)));
    QVERIFY(m_pty->arrived().size() < queued.size());
    if (byDestruction)
        return;

    // Nothing of it is left over for the next opening, and the line carries what comes then.
    QVERIFY(!m_port->portOpen());
    QVERIFY2(m_port->setPortOpen(true), qPrintable(m_port->errorText()));
    QCOMPARE(m_port->outBufferCount(), 0);
    if (xoff)
        QVERIFY(m_pty->send("\x11")); // XON
    QVERIFY(m_port->output(ack));
    QTRY_VERIFY_WITH_TIMEOUT(m_pty->arrived().endsWith(ack), kWaitMs);
    QCOMPARE(m_pty->arrived().count(ack), 1);
}

// A line that goes away (an adapter pulled, the far end gone) must not keep the program busy
// polling a dead device: the port closes and reports the loss once. Opening it fails while
// the device is missing and succeeds once a device is there again under the same name, as a
// replugged adapter comes back under its udev link. Each row: whether an ACK waits on a line
// stalled by XOFF when the line goes; a stall does not hide the loss.
void TestThreadedSerialPort::lostLineIsReportedAndComesBack_data()
{
    QTest::addColumn<bool>("stalledOutput");
    QTest::newRow("nothing to send") << false;
    QTest::newRow("an ACK waits on a stalled line") << true;
}

void TestThreadedSerialPort::lostLineIsReportedAndComesBack()
{
    QFETCH(bool, stalledOutput);
    const QString link = m_dir->filePath(QStringLiteral("ttyNurseCall"));
    QVERIFY(QFile::link(m_pty->slave(), link));
    m_store.setValue(QStringLiteral("Schnittstellen"), QStringLiteral("Com1"), link);
    QVERIFY(m_port->setHandshaking(stalledOutput ? 1 : 0));
    QVERIFY2(m_port->setPortOpen(true), qPrintable(m_port->errorText()));
    QSignalSpy lost(m_port.get(), &SerialPort::portLost);
    if (stalledOutput) {
        QVERIFY(m_pty->stopPortOutput());
        QVERIFY(m_port->output(QByteArray(1, '\x06')));
        QCOMPARE(m_port->outBufferCount(), 1);
    }

    m_pty.reset();
    QVERIFY(lost.wait(kWaitMs));
    QVERIFY(!m_port->portOpen());
    QVERIFY(!m_port->errorText().isEmpty());
    QCOMPARE(lost.at(0).at(0).toString(), m_port->errorText());

    QVERIFY(!m_port->setPortOpen(true));
    QVERIFY2(m_port->errorText().contains(link), qPrintable(m_port->errorText()));

    m_pty = std::make_unique<PseudoTerminal>();
    QVERIFY(m_pty->isValid());
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(m_pty->slave(), link));
    QVERIFY2(m_port->setPortOpen(true), qPrintable(m_port->errorText()));
    QVERIFY(m_pty->send("back"));
    QCOMPARE(receive(4), QByteArray("back"));
    QVERIFY(m_port->output(QByteArray(1, '\x06')));
    QTRY_COMPARE_WITH_TIMEOUT(m_pty->arrived(), QByteArray(1, '\x06'), kWaitMs);
    QCOMPARE(lost.size(), 1);
}

// Closing a port whose line has gone unnoticed is what was asked for, not a loss.
void TestThreadedSerialPort::closingALineThatHasGoneIsNoLoss()
{
    QVERIFY2(openOnPty(), qPrintable(m_port->errorText()));
    QSignalSpy lost(m_port.get(), &SerialPort::portLost);
    QVERIFY(m_port->output(QByteArray(1, '\x06')));
    m_pty.reset();

    QVERIFY(m_port->setPortOpen(false));
    QCoreApplication::processEvents();
    QVERIFY(!m_port->portOpen());
    QCOMPARE(lost.size(), 0);
}

// A descriptor that dies under the port (closed behind its back, as libcapi20 can close a
// descriptor its shared table names; or its number given to another file since) and a line
// whose far end hangs up are a lost port, whether the look at the device finds it while the
// line is silent or an ACK finds it. A descriptor that is not the port's own any more is never
// touched: the file that has its number keeps it and gets nothing. Once the device is there,
// the port opens again. Each row: what happens to the descriptor, and whether an ACK or the
// look finds it.
void TestThreadedSerialPort::deadDescriptorIsALostPort_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("byOutput");
    for (const bool byOutput : {false, true}) {
        const char *found = byOutput ? "found by an ACK" : "found by the look";
        QTest::addRow("closed behind its back, %s", found) << "closed" << byOutput;
        QTest::addRow("its number taken by another file, %s", found) << "taken" << byOutput;
        QTest::addRow("far end hung up, %s", found) << "hung up" << byOutput;
    }
}

void TestThreadedSerialPort::deadDescriptorIsALostPort()
{
    QFETCH(QString, fault);
    QFETCH(bool, byOutput);
    QVERIFY2(openOnPty(), qPrintable(m_port->errorText()));
    const int descriptor = descriptorOf(m_pty->slave());
    QVERIFY(descriptor >= 0);
    QSignalSpy lost(m_port.get(), &SerialPort::portLost);
    std::array<int, 2> pipeEnds {-1, -1}; // read, write
    const auto closePipe = qScopeGuard([&] {
        for (const int end : pipeEnds) {
            if (end >= 0)
                ::close(end);
        }
        if (pipeEnds[1] >= 0)
            ::close(descriptor);
    });
    if (fault == u"closed") {
        QCOMPARE(::close(descriptor), 0);
    } else if (fault == u"taken") {
        QCOMPARE(::pipe2(pipeEnds.data(), O_CLOEXEC | O_NONBLOCK), 0);
        QCOMPARE(::dup2(pipeEnds[1], descriptor), descriptor);
    } else {
        m_pty.reset();
    }

    if (byOutput)
        QVERIFY(!m_port->output(QByteArray(1, '\x06')));
    else
        m_port->checkDevice();
    QCOMPARE(lost.size(), 1);
    QVERIFY(!m_port->portOpen());
    QCOMPARE(m_port->errorNumber(), int {SerialPort::DeviceError});
    QCOMPARE(lost.at(0).at(0).toString(), m_port->errorText());
    m_port->checkDevice(); // a closed port is not looked at
    QCOMPARE(lost.size(), 1);

    if (fault == u"taken") {
        // Also once the port's old device object is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        struct stat numbered = {};
        struct stat pipeEnd = {};
        QCOMPARE(::fstat(descriptor, &numbered), 0);
        QCOMPARE(::fstat(pipeEnds[1], &pipeEnd), 0);
        QCOMPARE(numbered.st_ino, pipeEnd.st_ino);
        char received = 0;
        QCOMPARE(::read(pipeEnds[0], &received, 1), ssize_t(-1));
        QCOMPARE(errno, EAGAIN);
    }
    if (!m_pty) {
        m_pty = std::make_unique<PseudoTerminal>();
        QVERIFY(m_pty->isValid());
    }
    QTRY_VERIFY_WITH_TIMEOUT(openOnPty(), kWaitMs);
    QVERIFY(m_pty->send("back"));
    QCOMPARE(receive(4), QByteArray("back"));
    QVERIFY(m_port->output(QByteArray(1, '\x06')));
    QTRY_COMPARE_WITH_TIMEOUT(m_pty->arrived(), QByteArray(1, '\x06'), kWaitMs);
    QCOMPARE(lost.size(), 1);
}

TELVARIN_TEST_MAIN(TestThreadedSerialPort)

#include "tst_threadedserialport.moc"
