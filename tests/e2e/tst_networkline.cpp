#include "adapters/line/ThreadedSerialPort.h"
#include "e2e/DeviceServer.h"
#include "e2e/HttpGet.h"
#include "e2e/NurseCallSender.h"
#include "e2e/ProgramRig.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeSerialDevices.h"
#include "fakes/FakeSettingsStore.h"
#include "gui/PortPropertiesDialog.h"
#include "support/FreePort.h"
#include "support/TestMain.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTcpSocket>

#include <memory>

// The nurse-call line over the network, through real serial device servers: Debian's ser2net
// (raw TCP, and Telnet with COM-PORT-CONTROL after RFC 2217) and a socat TCP listener, each in
// front of one end of a pseudo-terminal pair whose other end the nurse-call sender writes on.
// The program reaches the server by the address its settings store names for port 1.

using namespace e2e;
using Kind = DeviceServer::Kind;

Q_DECLARE_METATYPE(DeviceServer::Kind)

namespace {

// "speed 19200 baud; ... -parenb -parodd ... cs8 ...": the line settings of a terminal device.
QString ttySettings(const QString &device)
{
    QProcess stty;
    stty.start(QStringLiteral("stty"), {QStringLiteral("-F"), device, QStringLiteral("-a")});
    if (!stty.waitForFinished(kWaitMs))
        return QStringLiteral("stty did not end");
    return QString::fromLocal8Bit(stty.readAllStandardOutput() + stty.readAllStandardError());
}

// Speed, data bits and parity, as stty names them.
QString lineFormat(const QString &settings)
{
    const QStringList words = settings.simplified().remove(u';').split(u' ');
    QStringList format;
    const qsizetype speed = words.indexOf(QStringLiteral("speed"));
    if (speed >= 0)
        format << words.value(speed + 1);
    for (const QString &word : words) {
        if (word.startsWith(QStringLiteral("cs")) || word.endsWith(QStringLiteral("parenb"))
            || word.endsWith(QStringLiteral("parodd")))
            format << word;
    }
    return format.join(u' ');
}

} // namespace

class TestNetworkLine : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void deviceServersPassBytes_data();
    void deviceServersPassBytes();
    void callsAreAcknowledged_data();
    void callsAreAcknowledged();
    void lineComesBackAfterTheServerRestarts_data();
    void lineComesBackAfterTheServerRestarts();
    void speedChangeReachesTheFarPort_data();
    void speedChangeReachesTheFarPort();
    void lastBytesBeforeACloseReachTheFarPort_data();
    void lastBytesBeforeACloseReachTheFarPort();
    void checkReachesTheServer();

private:
    // The program's installation with its port 1 at a new device server of the kind, started
    // in front of the program's end of the line.
    void startServer(Kind kind);
    // The program's installation with its port 1 at a device server of the kind in front of the
    // program's end of the line, and its status page on a free port; started, and waited for
    // until the server holds its device (the program is connected).
    void start(Kind kind);
    // The status page's record list, newest first, and the port's state.
    QStringList records();
    QString portState();
    SenderRun send(const QStringList &records);
    // Without the program: a pseudo-terminal line in the directory and a device server of the
    // kind on its "server-end"; the failure, if any. The nurse-call system's end is
    // "call-system-end".
    QString serveOwnLine(Kind kind, const QTemporaryDir &dir, PtyPair &line);

    std::unique_ptr<ProgramRig> m_rig;
    std::unique_ptr<DeviceServer> m_server;
    quint16 m_statusPort = 0;
};

void TestNetworkLine::init()
{
    m_rig = std::make_unique<ProgramRig>(QStringLiteral(TELVARIN_PROGRAM));
}

void TestNetworkLine::cleanup()
{
    if (QTest::currentTestFailed()) {
        if (m_rig->program().isOpen())
            qWarning().noquote() << "program output:" << m_rig->programOutput();
        if (m_server)
            qWarning().noquote() << "device server output:" << m_server->output();
    }
    m_rig.reset();
    m_server.reset();
}

void TestNetworkLine::startServer(Kind kind)
{
    m_server = std::make_unique<DeviceServer>(kind);
    m_rig->setPortName(m_server->address());
    QString failure = m_rig->install({});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = m_server->start(m_rig->programEnd(), m_rig->programDir());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestNetworkLine::start(Kind kind)
{
    startServer(kind);
    if (QTest::currentTestFailed())
        return;
    m_statusPort = freeTcpPort();
    QVERIFY(m_statusPort != 0);
    QString failure =
        m_rig->addToStore("[Status]\nPort=" + QByteArray::number(m_statusPort) + '\n');
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = m_rig->startProgram();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(m_rig->programDir() + QStringLiteral("/Protokolle")).isDir()
                                  && m_server->holdsDevice(),
        "the program did not connect to the device server", kWaitMs);
}

QStringList TestNetworkLine::records()
{
    const QJsonObject status =
        QJsonDocument::fromJson(httpGet(m_statusPort, "/status.json")).object();
    QStringList texts;
    for (const QJsonValue &row : status[QStringLiteral("records")].toArray())
        texts << row[QStringLiteral("text")].toString();
    return texts;
}

QString TestNetworkLine::portState()
{
    return QJsonDocument::fromJson(httpGet(m_statusPort, "/status.json"))
        .object()[QStringLiteral("port")]
        .toString();
}

SenderRun TestNetworkLine::send(const QStringList &records)
{
    return sendRecords(
        QStringLiteral(TELVARIN_SIM_SENDER), m_rig->callSystemEnd(), records, kWaitMs);
}

QString TestNetworkLine::serveOwnLine(Kind kind, const QTemporaryDir &dir, PtyPair &line)
{
    const QString serverEnd = dir.filePath(QStringLiteral("server-end"));
    const QString failure = line.start(serverEnd, dir.filePath(QStringLiteral("call-system-end")));
    if (!failure.isEmpty())
        return failure;
    m_server = std::make_unique<DeviceServer>(kind);
    return m_server->start(serverEnd, dir.path());
}

// The fixtures alone: what a client sends reaches the line end and back (a Telnet server's own
// negotiation aside), so a failure below is the program's, not the server's.
void TestNetworkLine::deviceServersPassBytes_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("ser2net raw") << Kind::Ser2netRaw;
    QTest::newRow("ser2net RFC 2217") << Kind::Ser2netRfc2217;
    QTest::newRow("socat") << Kind::SocatRaw;
}

void TestNetworkLine::deviceServersPassBytes()
{
    QFETCH(Kind, kind);
    QTemporaryDir dir;
    PtyPair line;
    const QString failure = serveOwnLine(kind, dir, line);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString callSystemEnd = dir.filePath(QStringLiteral("call-system-end"));

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(client.waitForConnected(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->holdsDevice(), kWaitMs);
    RawLine callSystem;
    QVERIFY(callSystem.open(callSystemEnd));
    QVERIFY(callSystem.write(kSelection));
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT((received += client.readAll()).contains(kSelection), kWaitMs);
    client.write(QByteArray(1, kAck));
    QVERIFY(client.waitForBytesWritten(kWaitMs));
    const auto answer = callSystem.readByte();
    QVERIFY2(answer.has_value(), "nothing came through to the line end");
    QCOMPARE(*answer, kAck);
}

// Calls from the sender, one right after the other, reach the program through the server and
// are acknowledged at their first attempt: the selection's ACK and the second ACK travel back
// the same way, the connection outlasts the port's close and reopening after each record, and
// the records are written down.
void TestNetworkLine::callsAreAcknowledged_data()
{
    deviceServersPassBytes_data();
}

void TestNetworkLine::callsAreAcknowledged()
{
    QFETCH(Kind, kind);
    start(kind);
    if (QTest::currentTestFailed())
        return;
    const QStringList records {QStringLiteral("12  0123 Bad 4711"),
        QStringLiteral("12  0124 Bad 4712"), QStringLiteral("12  0125 Bad 4713")};
    const SenderRun run = send(records);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QStringList expected;
    for (qsizetype i = 0; i < records.size(); ++i) {
        for (QString event : exchangeEvents(records[i], true))
            expected << event.replace(
                QStringLiteral("record=1"), QStringLiteral("record=%1").arg(i + 1));
    }
    QCOMPARE(run.events, expected);
    QTRY_COMPARE_WITH_TIMEOUT(linesOf(m_rig->recordFile()).size(), records.size(), kWaitMs);
    QVERIFY2(linesOf(m_rig->recordFile()).constFirst().endsWith(u' ' + records.constFirst()),
        qPrintable(linesOf(m_rig->recordFile()).constFirst()));
}

// The server goes away and comes back on its port (a restarted ser2net, a device server
// switched off and on): the program shows the loss, connects again by itself and says so,
// and the next call is acknowledged.
void TestNetworkLine::lineComesBackAfterTheServerRestarts_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("ser2net raw") << Kind::Ser2netRaw;
    QTest::newRow("ser2net RFC 2217") << Kind::Ser2netRfc2217;
}

void TestNetworkLine::lineComesBackAfterTheServerRestarts()
{
    QFETCH(Kind, kind);
    start(kind);
    if (QTest::currentTestFailed())
        return;
    const auto shows = [this](const QString &text) {
        const QStringList rows = records();
        return std::any_of(
            rows.cbegin(), rows.cend(), [&](const QString &row) { return row.contains(text); });
    };

    m_server->stop();
    QTRY_VERIFY2_WITH_TIMEOUT(shows(QStringLiteral("Schnittstelle ausgefallen")),
        "no analysis line for the lost line", kWaitMs);
    QCOMPARE(portState(), QStringLiteral("lost"));

    const QString failure = m_server->startAgain();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QTRY_VERIFY2_WITH_TIMEOUT(shows(QStringLiteral("Schnittstelle wieder geöffnet")),
        "no analysis line for the line that came back", kWaitMs);
    QCOMPARE(portState(), QStringLiteral("open"));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->holdsDevice(), kWaitMs);

    const QString record = QStringLiteral("12  0456 Neustart");
    const SenderRun run = send({record});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.events, exchangeEvents(record, true));
}

// A new speed confirmed in the port settings dialog: over RFC 2217 it reaches the server's own
// port (stty reads it back there; a pseudo-terminal takes no other data bits and no parity, so
// the format stays 8N1); a raw server keeps its own. The dialog
// runs here, on the program's port adapter and its settings, with the operator's choices made
// in its lists and OK clicked: the same road as in the program's window.
void TestNetworkLine::speedChangeReachesTheFarPort_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("format");
    QTest::newRow("RFC 2217: the far port follows")
        << Kind::Ser2netRfc2217 << "19200 -parenb -parodd cs8";
    QTest::newRow("raw: the far port keeps its own")
        << Kind::Ser2netRaw << "9600 -parenb -parodd cs8";
}

void TestNetworkLine::speedChangeReachesTheFarPort()
{
    QFETCH(Kind, kind);
    QFETCH(QString, format);
    QTemporaryDir dir;
    PtyPair line;
    const QString failure = serveOwnLine(kind, dir, line);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString serverEnd = dir.filePath(QStringLiteral("server-end"));

    FakeSettingsStore store;
    store.setValue(QStringLiteral("Schnittstellen"), QStringLiteral("Com1"), m_server->address());
    ThreadedSerialPort port(store);
    QVERIFY(port.setCommPort(1));
    QVERIFY(port.setSettings(QStringLiteral("9600,n,8,1")));
    QVERIFY2(port.setPortOpen(true), qPrintable(port.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(port.portConnected() && m_server->holdsDevice(), kWaitMs);
    // The server's own start values, as long as nobody sets others.
    QTRY_COMPARE_WITH_TIMEOUT(
        lineFormat(ttySettings(serverEnd)), QStringLiteral("9600 -parenb -parodd cs8"), kWaitMs);

    FakeSerialDevices devices;
    FakePrompts prompts;
    PortProperties properties({port, store, devices, prompts});
    PortPropertiesDialog dialog(properties);
    dialog.show();
    dialog.findChild<QComboBox *>(QStringLiteral("cboSpeed"))
        ->setCurrentText(QStringLiteral("19200"));
    dialog.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    QCOMPARE(prompts.messages, QStringList());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(port.settings(), QStringLiteral("19200,N,8,1"));
    QTRY_COMPARE_WITH_TIMEOUT(lineFormat(ttySettings(serverEnd)), format, kWaitMs);
    port.setPortOpen(false);
}

// The receive engine closes the port right after the ACK that follows a record. ser2net ends its
// port with the connection and drops what it has not yet written to it, so the last bytes sent
// must reach the server's port before the connection ends: the ACK arrives after every close,
// time after time.
void TestNetworkLine::lastBytesBeforeACloseReachTheFarPort_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("ser2net raw") << Kind::Ser2netRaw;
    QTest::newRow("ser2net RFC 2217") << Kind::Ser2netRfc2217;
}

void TestNetworkLine::lastBytesBeforeACloseReachTheFarPort()
{
    QFETCH(Kind, kind);
    QTemporaryDir dir;
    PtyPair line;
    const QString failure = serveOwnLine(kind, dir, line);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString callSystemEnd = dir.filePath(QStringLiteral("call-system-end"));
    RawLine callSystem;
    QVERIFY(callSystem.open(callSystemEnd));

    FakeSettingsStore store;
    store.setValue(QStringLiteral("Schnittstellen"), QStringLiteral("Com1"), m_server->address());
    ThreadedSerialPort port(store);
    QVERIFY(port.setCommPort(1));
    constexpr int kCloses = 20;
    for (int round = 0; round < kCloses; ++round) {
        // The server has let its port go after the connection before.
        QTRY_VERIFY_WITH_TIMEOUT(!m_server->holdsDevice(), kWaitMs);
        QVERIFY2(port.setPortOpen(true), qPrintable(port.errorText()));
        QTRY_VERIFY_WITH_TIMEOUT(port.portConnected() && m_server->holdsDevice(), kWaitMs);
        QVERIFY(port.output(QByteArray(1, kAck)));
        QVERIFY(port.setPortOpen(false));
        const std::optional<char> arrived = callSystem.readByte();
        QVERIFY2(arrived == kAck, qPrintable(QStringLiteral("no ACK after close %1").arg(round)));
    }
}

// telvarin --check on the same installation: the server answers, and listening over it hears
// the nurse-call system's selection without acknowledging it; once the server is gone, the
// check says so.
void TestNetworkLine::checkReachesTheServer()
{
    startServer(Kind::Ser2netRfc2217);
    if (QTest::currentTestFailed())
        return;
    m_rig->setProgramEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none"));
    RawLine callSystem;
    QVERIFY(callSystem.open(m_rig->callSystemEnd()));
    // The report's first two lines; the selection is sent every 200 ms meanwhile.
    const auto check = [&](const QStringList &arguments) {
        m_rig->setProgramArguments(
            QStringList {QStringLiteral("--check"), QStringLiteral("--dir"), m_rig->programDir()}
            + arguments);
        if (const QString started = m_rig->startProgram(); !started.isEmpty())
            return QStringList {started};
        QElapsedTimer sinceLast;
        sinceLast.start();
        if (!waitFor(
                [&] {
                    if (sinceLast.elapsed() >= 200) {
                        callSystem.write(kSelection);
                        sinceLast.restart();
                    }
                    return m_rig->program().state() == QProcess::NotRunning;
                },
                kWaitMs * 3))
            return QStringList {QStringLiteral("the check did not end")};
        return m_rig->programOutput().split(u'\n').mid(0, 2);
    };
    const QString port = QString::number(m_server->port());
    const QStringList listened = check({QStringLiteral("--listen"), QStringLiteral("20")});
    QCOMPARE(listened.value(0),
        QStringLiteral("Schnittstelle: ok (COM1 = %1, verbunden mit 127.0.0.1:%2, \"9600,n,8,1\", "
                       "Handshaking 0)")
            .arg(m_server->address(), port));
    QVERIFY2(listened.value(1).startsWith(QStringLiteral("Anwahl: ok (Anwahl empfangen: "))
                 && listened.value(1).contains(QStringLiteral("<EOT>1<ENQ>2")),
        qPrintable(listened.join(u'\n')));
    while (const std::optional<char> byte = callSystem.readByte(0))
        QVERIFY(*byte != kAck);

    m_server->stop();
    QCOMPARE(check({}).value(0),
        QStringLiteral("Schnittstelle: COM1 = %1: Verbindung abgewiesen – den Geräteserver prüfen: "
                       "läuft er (etwa systemctl status ser2net), und nimmt er an Port %2 "
                       "Verbindungen an?")
            .arg(m_server->address(), port));
}

TELVARIN_TEST_MAIN(TestNetworkLine)
#include "tst_networkline.moc"
