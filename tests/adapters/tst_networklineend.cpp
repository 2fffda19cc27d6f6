#include "adapters/line/NetworkLineEnd.h"
#include "adapters/line/Rfc2217End.h"
#include "adapters/line/TcpEnd.h"
#include "adapters/line/TelnetComPort.h"
#include "support/EndThread.h"
#include "support/FreePort.h"
#include "support/SilentListener.h"
#include "support/TelnetNotation.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

// The ends of a line over the network, each on a thread of its own as a port runs them, against
// far ends played here: a QTcpServer, or a listener that never accepts.

namespace {

constexpr int kWaitMs = 20000;
// The bound given to the connection where a test waits for it to pass.
constexpr std::chrono::milliseconds kShortBound {3000};
const char *const kAgreement = "IAC DO 44 IAC DO 0 IAC WILL 0 IAC DO 3 IAC WILL 3";

std::unique_ptr<LineEnd> endFor(const QString &scheme, const QString &host, quint16 port)
{
    const auto address =
        LineAddress::parse(QStringLiteral("%1://%2:%3").arg(scheme, host).arg(port));
    return address ? makeNetworkLineEnd(*address) : nullptr;
}

bool openEnd(EndThread &line)
{
    bool opened = false;
    line.run([&] { opened = line.end().open(nullptr); });
    return opened;
}

// The far end's side of the next connection to the server.
QTcpSocket *acceptOn(QTcpServer &server)
{
    return server.waitForNewConnection(kWaitMs) ? server.nextPendingConnection() : nullptr;
}

// Reads on the far end until what came ends with the bytes.
bool farReceives(QTcpSocket &far, QByteArray &received, const QByteArray &bytes)
{
    for (received += far.readAll(); !received.endsWith(bytes); received += far.readAll()) {
        if (!far.waitForReadyRead(kWaitMs)) {
            qWarning() << "the far end received" << received.toHex(' ');
            return false;
        }
    }
    return true;
}

// The descriptor of this process's TCP socket bound to the local port; -1 when there is none.
int descriptorOfLocalPort(quint16 port)
{
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in address {};
        socklen_t size = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0
            && address.sin_family == AF_INET && ntohs(address.sin_port) == port)
            return fd;
    }
    return -1;
}

} // namespace

class TestNetworkLineEnd : public QObject
{
    Q_OBJECT
private slots:
    void kinds_data();
    void kinds();
    void exchange_data();
    void exchange();
    void failures_data();
    void failures();
    void bounds_data();
    void bounds();
    void socketOptions_data();
    void socketOptions();
    void pendingOutputBound();
    void closeGivesUpAfterDrain();
    void rfc2217SetsThePort();
};

void TestNetworkLineEnd::kinds_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("kind"); // class name, empty for none
    QTest::addColumn<QString>("modemLines"); // why they are not known
    QTest::newRow("tcp") << "tcp://10.0.0.9:4001"
                         << "TcpEnd"
                         << "Die Leitung tcp://10.0.0.9:4001 meldet keine Modemleitungen";
    QTest::newRow("rfc2217, IPv6")
        << "rfc2217://[fd00::9]:4001"
        << "Rfc2217End"
        << "Die Leitung rfc2217://[fd00::9]:4001 hat die Modemleitungen noch nicht gemeldet";
    QTest::newRow("a device is no network line") << "/dev/ttyUSB0"
                                                 << ""
                                                 << "";
}

// Which end an address makes; before it is opened, it takes settings and DTR and knows no modem
// lines.
void TestNetworkLineEnd::kinds()
{
    QFETCH(QString, address);
    QFETCH(QString, kind);
    QFETCH(QString, modemLines);
    const auto parsed = LineAddress::parse(address);
    QVERIFY(parsed.has_value());
    const std::unique_ptr<LineEnd> end = makeNetworkLineEnd(*parsed);
    if (kind.isEmpty()) {
        QVERIFY(end == nullptr);
        return;
    }
    QVERIFY(end != nullptr);
    QCOMPARE(QString::fromLatin1(end->metaObject()->className()), kind);
    QVERIFY(end->apply(LineSettings(), 2, nullptr));
    QVERIFY(end->setDtr(false, nullptr));
    QString error;
    QCOMPARE(end->modemLines(&error).has_value(), false);
    QCOMPARE(error, modemLines);
    QVERIFY(!end->isConnected());
}

void TestNetworkLineEnd::exchange_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("agreement"); // what the far end answers first
    QTest::addColumn<QString>("wireIn"); // what the far end sends then
    QTest::addColumn<QByteArray>("dataIn"); // what the end reads
    QTest::addColumn<QByteArray>("dataOut"); // what the end writes
    QTest::addColumn<QString>("wireOut"); // what the far end receives last
    const QByteArray in = telnetBytes("'a' 255 'b' 0 13 10");
    const QByteArray out = telnetBytes("6 'x' 255 'y'");
    QTest::newRow("tcp") << "tcp"
                         << ""
                         << "'a' 255 'b' 0 13 10" << in << out << "6 'x' 255 'y'";
    QTest::newRow("rfc2217") << "rfc2217" << kAgreement << "'a' IAC IAC 'b' 0 13 IAC NOP 10" << in
                             << out << "6 'x' IAC IAC 'y'";
}

// Data both ways, 255 included, with the end on a thread of its own.
void TestNetworkLineEnd::exchange()
{
    QFETCH(QString, scheme);
    QFETCH(QString, agreement);
    QFETCH(QString, wireIn);
    QFETCH(QByteArray, dataIn);
    QFETCH(QByteArray, dataOut);
    QFETCH(QString, wireOut);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    EndThread line(endFor(scheme, QStringLiteral("127.0.0.1"), server.serverPort()));
    QSignalSpy connectedSpy(&line, &EndThread::connected);
    QSignalSpy failedSpy(&line, &EndThread::failed);
    QVERIFY(openEnd(line));
    QTcpSocket *far = acceptOn(server);
    QVERIFY(far != nullptr);
    far->write(telnetBytes(agreement));
    QVERIFY(connectedSpy.wait(kWaitMs));
    bool connected = false;
    line.run([&] { connected = line.end().isConnected(); });
    QVERIFY(connected);

    far->write(telnetBytes(wireIn));
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT(
        (line.run([&] { got += line.end().read(); }), got.size() >= dataIn.size()), kWaitMs);
    QCOMPARE(got, dataIn);

    bool written = false;
    line.run([&] { written = line.end().write(dataOut); });
    QVERIFY(written);
    QByteArray received;
    QVERIFY(farReceives(*far, received, telnetBytes(wireOut)));
    QCOMPARE(failedSpy.count(), 0);
}

void TestNetworkLineEnd::failures_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");
    // refused: nobody listens; closed: the far end closes once connected; answer: the far end
    // answers the Telnet negotiation so
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("reason"); // %1 host:port
    QTest::newRow("tcp refused") << "tcp"
                                 << "127.0.0.1"
                                 << "refused"
                                 << ""
                                 << "Verbindung zu %1 abgelehnt";
    QTest::newRow("rfc2217 refused") << "rfc2217"
                                     << "127.0.0.1"
                                     << "refused"
                                     << ""
                                     << "Verbindung zu %1 abgelehnt";
    QTest::newRow("unknown host") << "tcp"
                                  << "nosuch.invalid"
                                  << "refused"
                                  << ""
                                  << "Name nosuch.invalid nicht auflösbar";
    QTest::newRow("tcp far end closes") << "tcp"
                                        << "127.0.0.1"
                                        << "closed"
                                        << ""
                                        << "Verbindung zu %1 getrennt";
    QTest::newRow("rfc2217 far end closes")
        << "rfc2217"
        << "127.0.0.1"
        << "closed" << kAgreement << "Verbindung zu %1 getrennt";
    QTest::newRow("COM-PORT-CONTROL refused")
        << "rfc2217"
        << "127.0.0.1"
        << "answer"
        << "IAC WILL 0 IAC DONT 44"
        << "Gegenstelle %1 lehnt COM-PORT-CONTROL (RFC 2217) ab";
    QTest::newRow("COM-PORT-CONTROL withdrawn")
        << "rfc2217"
        << "127.0.0.1"
        << "answer"
        << "IAC DO 44 IAC DONT 44"
        << "Gegenstelle %1 lehnt COM-PORT-CONTROL (RFC 2217) ab";
}

// Each failure is reported once, with its reason, by failed() and check(); the line is closed
// then. Opening never waits, not even for the name.
void TestNetworkLineEnd::failures()
{
    QFETCH(QString, scheme);
    QFETCH(QString, host);
    QFETCH(QString, situation);
    QFETCH(QString, answer);
    QFETCH(QString, reason);
    QTcpServer server;
    quint16 port = freeTcpPort();
    if (situation != u"refused") {
        QVERIFY(server.listen(QHostAddress::LocalHost));
        port = server.serverPort();
    }
    EndThread line(endFor(scheme, host, port));
    QSignalSpy connectedSpy(&line, &EndThread::connected);
    QSignalSpy failedSpy(&line, &EndThread::failed);
    bool opened = false;
    bool pending = false;
    line.run([&] {
        opened = line.end().open(nullptr);
        pending = !line.end().check().has_value();
    });
    QVERIFY(opened);
    QVERIFY(pending);
    if (situation != u"refused") {
        QTcpSocket *far = acceptOn(server);
        QVERIFY(far != nullptr);
        far->write(telnetBytes(answer));
        if (situation == u"closed") {
            QVERIFY(connectedSpy.wait(kWaitMs));
            far->close();
        }
    }
    QVERIFY(failedSpy.wait(kWaitMs));
    const QString expected =
        QString(reason).replace(QStringLiteral("%1"), QStringLiteral("%1:%2").arg(host).arg(port));
    QCOMPARE(failedSpy.constFirst().constFirst().toString(), expected);
    std::optional<QString> checked;
    bool connected = true;
    bool written = true;
    line.run([&] {
        checked = line.end().check();
        connected = line.end().isConnected();
        written = line.end().write("x");
    });
    QCOMPARE(checked, std::optional<QString>(expected));
    QVERIFY(!connected);
    QVERIFY(!written);
    QCOMPARE(failedSpy.count(), 1);
}

void TestNetworkLineEnd::bounds_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("reason"); // %1 host:port
    // Its one connection taken, the listener lets no further one be made.
    QTest::newRow("tcp connection not made")
        << "tcp"
        << "Verbindung zu %1 nicht hergestellt (Zeitüberschreitung)";
    // The first connection is made, and nothing answers on it.
    QTest::newRow("rfc2217 without an answer")
        << "rfc2217"
        << "Verbindung zu %1 nicht hergestellt (keine Antwort auf COM-PORT-CONTROL)";
}

void TestNetworkLineEnd::bounds()
{
    QFETCH(QString, scheme);
    QFETCH(QString, reason);
    SilentListener listener;
    QVERIFY(listener.port() != 0);
    QTcpSocket first;
    if (scheme == u"tcp") {
        first.connectToHost(QHostAddress::LocalHost, listener.port());
        QVERIFY(first.waitForConnected(kWaitMs));
    }
    const QString host = QStringLiteral("127.0.0.1");
    std::unique_ptr<LineEnd> end;
    if (scheme == u"tcp")
        end = std::make_unique<TcpEnd>(host, listener.port(), kShortBound);
    else
        end = std::make_unique<Rfc2217End>(host, listener.port(), kShortBound);
    EndThread line(std::move(end));
    QSignalSpy connectedSpy(&line, &EndThread::connected);
    QSignalSpy failedSpy(&line, &EndThread::failed);
    QVERIFY(openEnd(line));
    QVERIFY(failedSpy.wait(kWaitMs));
    QCOMPARE(failedSpy.constFirst().constFirst().toString(),
        reason.arg(QStringLiteral("%1:%2").arg(host).arg(listener.port())));
    QCOMPARE(connectedSpy.count(), 0);
}

void TestNetworkLineEnd::socketOptions_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("value");
    QTest::newRow("keep-alive") << int(SOL_SOCKET) << int(SO_KEEPALIVE) << 1;
    QTest::newRow("first probe after 10 s") << int(IPPROTO_TCP) << int(TCP_KEEPIDLE) << 10;
    QTest::newRow("probes 5 s apart") << int(IPPROTO_TCP) << int(TCP_KEEPINTVL) << 5;
    QTest::newRow("4 probes") << int(IPPROTO_TCP) << int(TCP_KEEPCNT) << 4;
    QTest::newRow("unacknowledged data fails after 30 s")
        << int(IPPROTO_TCP) << int(TCP_USER_TIMEOUT) << 30000;
    QTest::newRow("segments leave at once") << int(IPPROTO_TCP) << int(TCP_NODELAY) << 1;
}

// The options as the system holds them for the connection.
void TestNetworkLineEnd::socketOptions()
{
    QFETCH(int, level);
    QFETCH(int, option);
    QFETCH(int, value);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    EndThread line(endFor(QStringLiteral("tcp"), QStringLiteral("127.0.0.1"), server.serverPort()));
    QSignalSpy connectedSpy(&line, &EndThread::connected);
    QVERIFY(openEnd(line));
    QTcpSocket *far = acceptOn(server);
    QVERIFY(far != nullptr);
    QVERIFY(connectedSpy.wait(kWaitMs));
    const int fd = descriptorOfLocalPort(far->peerPort());
    QVERIFY(fd >= 0);
    int actual = -1;
    socklen_t size = sizeof actual;
    QCOMPARE(::getsockopt(fd, level, option, &actual, &size), 0);
    QCOMPARE(actual, value);
}

// A far end that reads nothing: once the system holds no more, the queue grows to its bound,
// and then the line fails rather than hold more.
void TestNetworkLineEnd::pendingOutputBound()
{
    SilentListener listener;
    QVERIFY(listener.port() != 0);
    EndThread line(endFor(QStringLiteral("tcp"), QStringLiteral("127.0.0.1"), listener.port()));
    QSignalSpy connectedSpy(&line, &EndThread::connected);
    QSignalSpy failedSpy(&line, &EndThread::failed);
    QVERIFY(openEnd(line));
    QVERIFY(connectedSpy.wait(kWaitMs));
    const QByteArray chunk(16 * 1024, 'x');
    int writes = 0;
    qint64 mostPending = 0;
    line.run([&] {
        // The system takes some megabytes first; 256 MiB is far beyond them.
        while (writes < 16384 && line.end().write(chunk)) {
            ++writes;
            mostPending = std::max(mostPending, line.end().pendingOutput());
        }
    });
    QVERIFY(writes < 16384);
    QVERIFY(mostPending <= TcpEnd::kMaxPendingOutput);
    QVERIFY(failedSpy.wait(kWaitMs));
    QVERIFY2(
        failedSpy.constFirst().constFirst().toString().startsWith(
            QStringLiteral("Sendepuffer der Verbindung zu 127.0.0.1:%1 voll").arg(listener.port())),
        qPrintable(failedSpy.constFirst().constFirst().toString()));
}

// Output the far end does not take is given the drain time, then dropped: close() returns and
// the line is closed, not failed.
void TestNetworkLineEnd::closeGivesUpAfterDrain()
{
    SilentListener listener;
    QVERIFY(listener.port() != 0);
    EndThread line(endFor(QStringLiteral("tcp"), QStringLiteral("127.0.0.1"), listener.port()));
    QSignalSpy connectedSpy(&line, &EndThread::connected);
    QSignalSpy failedSpy(&line, &EndThread::failed);
    QVERIFY(openEnd(line));
    QVERIFY(connectedSpy.wait(kWaitMs));
    qint64 pending = 0;
    std::optional<QString> checked;
    bool connected = true;
    line.run([&] {
        const QByteArray chunk(4096, 'x');
        for (int n = 0; n < 65536 && pending == 0 && line.end().write(chunk); ++n)
            pending = line.end().pendingOutput();
        line.end().close(std::chrono::milliseconds(100));
        checked = line.end().check();
        connected = line.end().isConnected();
    });
    QVERIFY(pending > 0);
    QCOMPARE(checked, std::nullopt);
    QVERIFY(!connected);
    line.run([&] { pending = line.end().pendingOutput(); });
    QCOMPARE(pending, 0);
    QCOMPARE(failedSpy.count(), 0);
}

// The settings go to the far port when it agrees and on every apply after, DTR when set; the
// modem lines are what the far port reported last.
void TestNetworkLineEnd::rfc2217SetsThePort()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    EndThread line(
        endFor(QStringLiteral("rfc2217"), QStringLiteral("127.0.0.1"), server.serverPort()));
    QSignalSpy connectedSpy(&line, &EndThread::connected);
    const LineSettings first = *LineSettings::parse(QStringLiteral("19200,e,7,1"));
    line.run([&] { line.end().apply(first, 1, nullptr); });
    QVERIFY(openEnd(line));
    QTcpSocket *far = acceptOn(server);
    QVERIFY(far != nullptr);
    QByteArray received;
    QVERIFY(farReceives(*far, received, TelnetComPort().start()));
    QCOMPARE(connectedSpy.count(), 0);

    far->write(telnetBytes(kAgreement));
    QVERIFY(connectedSpy.wait(kWaitMs));
    QVERIFY(farReceives(*far, received, TelnetComPort::settingsCommands(first, 1, true)));
    std::optional<LineEnd::ModemLines> lines;
    line.run([&] { lines = line.end().modemLines(nullptr); });
    QVERIFY(!lines.has_value());

    far->write(telnetBytes("IAC SB 44 107 144 IAC SE")); // CD and CTS
    QTRY_VERIFY_WITH_TIMEOUT(
        (line.run([&] { lines = line.end().modemLines(nullptr); }), lines), kWaitMs);
    QCOMPARE(lines->cd, true);
    QCOMPARE(lines->cts, true);
    QCOMPARE(lines->dsr, false);

    const LineSettings second = *LineSettings::parse(QStringLiteral("9600,n,8,1"));
    line.run([&] { line.end().apply(second, 0, nullptr); });
    QVERIFY(farReceives(*far, received, TelnetComPort::settingsCommands(second, 0, true)));
    line.run([&] { line.end().setDtr(false, nullptr); });
    QVERIFY(farReceives(*far, received, TelnetComPort::dtrCommand(false)));
}

TELVARIN_TEST_MAIN(TestNetworkLineEnd)
#include "tst_networklineend.moc"
