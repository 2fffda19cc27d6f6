/*
 * Starts ser2net with a generated YAML configuration and then connects a network line end to it.
 * The configuration offers an RFC 2217 telnet port on the loopback address and drives the far end
 * of a pseudo-terminal pair. Settings are checked on the far tty by polling stty's report until
 * the expected words appear. Data is checked both ways through the near end of the pair. The pair
 * is started before the server because the configuration names the far tty, and once ser2net has
 * started, a scope guard kills it on every way out of the test.
 */
#include "adapters/line/NetworkLineEnd.h"
#include "support/EndThread.h"
#include "support/FreePort.h"
#include "support/PtyPair.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>

// An RFC 2217 line through Debian's ser2net to one end of a pseudo-terminal pair: the speed and
// stop bits sent arrive on the far tty (a pseudo-terminal keeps 8 data bits without parity
// whatever it is told), and the data passes both ways.

namespace {

// Bound for every wait below, from process start to each polled condition.
constexpr int kWaitMs = 20000;

// The far tty's settings as stty shows them, word by word.
QStringList ttySettings(const QString &path)
{
    QProcess stty;
    stty.start(QStringLiteral("stty"), {QStringLiteral("-F"), path, QStringLiteral("-a")});
    if (!stty.waitForFinished(kWaitMs))
        return {};
    // Splitting at blanks and semicolons turns stty's "speed 4800 baud;" into the words speed,
    // 4800 and baud, so a setting is found by whole-word lookup. A stty that does not finish
    // yields an empty list, which the polling callers treat as not yet.
    return QString::fromLocal8Bit(stty.readAllStandardOutput())
        .split(QRegularExpression(QStringLiteral("[\\s;]+")), Qt::SkipEmptyParts);
}

bool listening(quint16 port)
{
    // Succeeds once something accepts on the port; the caller retries because ser2net may open its
    // listener some time after its process has started.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(kWaitMs);
}

} // namespace

class TestRfc2217Ser2net : public QObject
{
    Q_OBJECT
private slots:
    void settingsAndData();
};

void TestRfc2217Ser2net::settingsAndData()
{
    const QString ser2net =
        QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin")});
    QVERIFY2(!ser2net.isEmpty(), "needs ser2net (Debian package ser2net)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString farTty = dir.filePath(QStringLiteral("far"));
    PtyPair pair;
    const QString why = pair.start(farTty, dir.filePath(QStringLiteral("near")));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // freeTcpPort reports failure as 0.
    const quint16 port = freeTcpPort();
    QVERIFY(port != 0);
    QFile config(dir.filePath(QStringLiteral("ser2net.yaml")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The connector's 9600 baud with one stop bit differs from the 4800 baud and two stop bits
    // checked later, so those can only come from the line end's request.
    config.write(QStringLiteral("%YAML 1.1\n---\n"
                                "connection: &line\n"
                                "  accepter: telnet(rfc2217),tcp,127.0.0.1,%1\n"
                                "  enable: on\n"
                                "  connector: serialdev,%2,9600n81,local\n")
                     .arg(port)
                     .arg(farTty)
                     .toUtf8());
    config.close();
    QProcess server;
    server.start(ser2net,
        {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-u"), QStringLiteral("-P"),
            dir.filePath(QStringLiteral("pid")), QStringLiteral("-c"), config.fileName()});
    QVERIFY(server.waitForStarted(kWaitMs));
    // Kills ser2net on every return after this point, including the early return of a failed
    // check, and waits for it to exit.
    const auto stopServer = qScopeGuard([&server] {
        server.kill();
        server.waitForFinished(kWaitMs);
    });
    QTRY_VERIFY_WITH_TIMEOUT(listening(port), kWaitMs);

    EndThread line(makeNetworkLineEnd(
        *LineAddress::parse(QStringLiteral("rfc2217://127.0.0.1:%1").arg(port))));
    QSignalSpy connectedSpy(&line, &EndThread::connected);
    QSignalSpy failedSpy(&line, &EndThread::failed);
    bool opened = false;
    line.run([&] {
        // Settings are applied before the line is opened; of these, only speed and stop bits are
        // checked on the far tty.
        line.end().apply(*LineSettings::parse(QStringLiteral("4800,e,7,2")), 0, nullptr);
        opened = line.end().open(nullptr);
    });
    QVERIFY(opened);
    QVERIFY(connectedSpy.wait(kWaitMs));
    const QStringList sent = {QStringLiteral("4800"), QStringLiteral("cstopb")};
    // ser2net reports the modem lines when asked to.
    std::optional<LineEnd::ModemLines> lines;
    // The comma expression first runs the query on the line end and then tests the optional, so
    // each retry asks again until an answer is there.
    QTRY_VERIFY_WITH_TIMEOUT(
        (line.run([&] { lines = line.end().modemLines(nullptr); }), lines), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QStringList now = ttySettings(farTty);
            return std::all_of(sent.begin(), sent.end(),
                [&now](const QString &word) { return now.contains(word); });
        }(),
        kWaitMs);

    line.run(
        [&] { line.end().apply(*LineSettings::parse(QStringLiteral("19200,n,8,1")), 0, nullptr); });
    // stty shows -cstopb for one stop bit, so this confirms that a second apply on an already open
    // line replaced the first settings.
    const QStringList applied = {QStringLiteral("19200"), QStringLiteral("-cstopb")};
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QStringList now = ttySettings(farTty);
            return std::all_of(applied.begin(), applied.end(),
                [&now](const QString &word) { return now.contains(word); });
        }(),
        kWaitMs);

    QSerialPort near(dir.filePath(QStringLiteral("near")));
    QVERIFY(near.open(QIODevice::ReadWrite));
    // The payload holds a zero byte and 0xff. Collecting at least four bytes and then comparing
    // exactly shows both pass the telnet layer neither dropped nor doubled.
    const QByteArray toLine("n\xff\x00m", 4);
    line.run([&] { line.end().write(toLine); });
    QByteArray atNear;
    QTRY_VERIFY_WITH_TIMEOUT((atNear += near.readAll()).size() >= toLine.size(), kWaitMs);
    QCOMPARE(atNear, toLine);
    const QByteArray fromLine("f\xff\xfe", 3);
    near.write(fromLine);
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT(
        (line.run([&] { got += line.end().read(); }), got.size() >= fromLine.size()), kWaitMs);
    QCOMPARE(got, fromLine);
    // No failure may have been signalled over the whole exchange.
    QCOMPARE(failedSpy.count(), 0);
    line.run([&] { line.end().close(std::chrono::milliseconds(1000)); });
}

TELVARIN_TEST_MAIN(TestRfc2217Ser2net)
#include "tst_rfc2217_ser2net.moc"
