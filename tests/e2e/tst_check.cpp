#include "e2e/NurseCallSender.h"
#include "e2e/ProgramRig.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

// telvarin --check on a throw-away installation of the real program: its line a socat
// pseudo-terminal, line 1's controller the CAPI simulator, l2 a script that answers as the SIP
// dialler does, the restart the site's own command, and a system bus that is not there (so the
// clock cannot be asked, whatever machine runs the test). It runs without any display or GUI
// plugin, leaves a port that another process holds alone, and listens without acknowledging.

using namespace e2e;

namespace {

// The status page's port: one that was free a moment ago.
quint16 freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

// The program file's name as the check names a process that holds something.
QString ownProgram()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace

class TestCheck : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void reportsEveryCheck();
    void reportsAsJson();
    void leavesAHeldPortAlone();
    void leavesTheRunningServiceAlone();
    void listensWithoutAcknowledging();

private:
    // Runs the check with the further arguments to its end; its output.
    QString check(const QStringList &arguments = {}, const std::function<void()> &meanwhile = {});

    std::unique_ptr<ProgramRig> m_rig;
    QString m_l2Ran; // where l2 writes the directory it ran in
    quint16 m_pagePort = 0;
};

void TestCheck::init()
{
    m_rig = std::make_unique<ProgramRig>(QStringLiteral(TELVARIN_PROGRAM));
    QString failure = m_rig->install({});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = m_rig->startCapiSimulator(QStringLiteral(TELVARIN_CAPI_SIM), 7, {});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString dir = m_rig->programDir();
    m_l2Ran = dir + QStringLiteral("/l2-ran-in");
    QFile l2(dir + QStringLiteral("/l2"));
    QVERIFY(l2.open(QIODevice::WriteOnly));
    l2.write("#!/bin/sh\npwd > \"$(dirname \"$0\")/l2-ran-in\"\n"
             "[ \"$*\" = --options ] && echo 'OPTIONS sip:127.0.0.1:5060: 200 OK'\n");
    l2.close();
    QVERIFY(l2.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(setFileMode(dir + QStringLiteral("/Telvarin.ini"), 0600));
    m_pagePort = freePort();
    failure = m_rig->addToStore("[System]\nNeustartbefehl=/bin/true\n\n[Status]\nPort="
                                + QByteArray::number(m_pagePort) + "\n");
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestCheck::cleanup()
{
    m_rig.reset();
}

QString TestCheck::check(const QStringList &arguments, const std::function<void()> &meanwhile)
{
    m_rig->setProgramArguments(
        QStringList {QStringLiteral("--check"), QStringLiteral("--dir"), m_rig->programDir()}
        + arguments);
    // No display, no platform plugin, and no system bus.
    m_rig->setProgramEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none"));
    m_rig->setProgramEnvironment(QStringLiteral("DISPLAY"), QString());
    m_rig->setProgramEnvironment(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + m_rig->programDir() + QStringLiteral("/no-bus"));
    const QString started = m_rig->startProgram();
    if (!started.isEmpty())
        return started;
    QProcess &program = m_rig->program();
    waitFor([&] {
        if (meanwhile)
            meanwhile();
        return program.state() == QProcess::NotRunning;
    });
    if (program.state() != QProcess::NotRunning)
        return QStringLiteral("the check did not end");
    return m_rig->programOutput();
}

// One line per check, in their order: everything here passes but the clock, which cannot be
// asked without a system bus, so the exit status is 1.
void TestCheck::reportsEveryCheck()
{
    const QString output = check();
    QCOMPARE(m_rig->program().exitCode(), 1);
    const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    const QString dir = m_rig->programDir();
    QCOMPARE(lines.mid(0, 6),
        QStringList({QStringLiteral("Schnittstelle: ok (COM1 = %1, \"9600,n,8,1\", Handshaking 0)")
                         .arg(m_rig->programEnd()),
            QStringLiteral("Profil: ok (a.prf, Datensatzlänge 15, Erkennung \"12\")"),
            QStringLiteral("CAPI (Leitung 1): ok (angemeldet als Anwendung 7 und wieder "
                           "abgemeldet)"),
            QStringLiteral("l2 (Leitung 2): ok (SIP-Server sip:127.0.0.1:5060 antwortet: 200 OK)"),
            QStringLiteral("Dateien: ok (%1, %2)").arg(dir, m_rig->settingsStoreFile()),
            QStringLiteral("Neustart: ok (eigener Befehl /bin/true, nicht ausgeführt)")}));
    QVERIFY2(lines.value(6).startsWith(QStringLiteral("Statusseite: ok (127.0.0.1:")),
        qPrintable(output));
    QVERIFY2(lines.value(7).startsWith(QStringLiteral("Uhr: systemd-timedated nicht erreichbar: ")),
        qPrintable(output));
    QCOMPARE(lines.size(), 8);
    // l2 was asked elsewhere than in the program directory, where the running service reads
    // its markers.
    const QStringList ranIn = linesOf(m_l2Ran);
    QVERIFY(!ranIn.isEmpty());
    QVERIFY(ranIn.first().trimmed() != dir);
}

void TestCheck::reportsAsJson()
{
    const QString output = check({QStringLiteral("--json")});
    QCOMPARE(m_rig->program().exitCode(), 1);
    QJsonParseError error;
    const QJsonObject report = QJsonDocument::fromJson(output.toUtf8(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(output));
    QCOMPARE(report.value(QStringLiteral("ok")), QJsonValue(false));
    QStringList passed;
    QStringList failed;
    for (const QJsonValue &entry : report.value(QStringLiteral("checks")).toArray()) {
        const QJsonObject item = entry.toObject();
        (item.value(QStringLiteral("ok")).toBool() ? passed : failed)
            << item.value(QStringLiteral("check")).toString();
    }
    QCOMPARE(passed,
        QStringList({"serial", "profile", "capi", "dialler", "files", "restart", "statusPage"}));
    QCOMPARE(failed, QStringList({"clock"}));
}

// The line held by another process: the check says who, and never opens it.
void TestCheck::leavesAHeldPortAlone()
{
    RawLine held;
    QVERIFY(held.open(m_rig->programEnd()));
    const QString output = check();
    QVERIFY2(output.startsWith(QStringLiteral("Schnittstelle: COM1 = %1 belegt von PID %2 (%3) – ")
                                   .arg(m_rig->programEnd())
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(ownProgram())),
        qPrintable(output));
    QCOMPARE(m_rig->program().exitCode(), 1);
}

// The service runs on the installation: its port and its page's address are its own, so both
// pass untouched, and the service answers the next call as before.
void TestCheck::leavesTheRunningServiceAlone()
{
    QProcess service;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
        QFileInfo(QFileInfo(m_rig->settingsStoreFile()).path()).path());
    environment.insert(QStringLiteral("HOME"),
        QFileInfo(m_rig->programDir()).dir().filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none"));
    service.setProcessEnvironment(environment);
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(m_rig->programFile(),
        {QStringLiteral("--service"), QStringLiteral("--dir"), m_rig->programDir()});
    const auto stopService = qScopeGuard([&service] {
        service.kill();
        service.waitForFinished(kWaitMs);
    });
    QVERIFY(service.waitForStarted(kWaitMs));
    QVERIFY(waitFor([this] {
        QTcpSocket page;
        page.connectToHost(QHostAddress::LocalHost, m_pagePort);
        return page.waitForConnected(100);
    }));

    const QString output = check();
    const QString holder = QStringLiteral("PID %1 (telvarin-service)").arg(service.processId());
    QVERIFY2(output.startsWith(QStringLiteral("Schnittstelle: ok (COM1 = %1 in Betrieb bei "
                                              "Telvarin, %2, nicht geöffnet)\n")
                                   .arg(m_rig->programEnd(), holder)),
        qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("\nStatusseite: ok (127.0.0.1:%1 gehört dem laufenden "
                                            "Telvarin, %2)\n")
                                 .arg(m_pagePort)
                                 .arg(holder)),
        qPrintable(output));

    const QString record = QStringLiteral("12  0123 Bad 4711");
    const SenderRun run =
        sendRecords(QStringLiteral(TELVARIN_SIM_SENDER), m_rig->callSystemEnd(), {record}, kWaitMs);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.events, exchangeEvents(record, true));
}

// The nurse-call side repeats its selection until it is answered; the check shows it and
// answers nothing.
void TestCheck::listensWithoutAcknowledging()
{
    RawLine callSystem;
    QVERIFY(callSystem.open(m_rig->callSystemEnd()));
    QElapsedTimer sinceLast;
    sinceLast.start();
    const QString output = check({QStringLiteral("--listen"), QStringLiteral("20")}, [&] {
        if (sinceLast.elapsed() < 200)
            return;
        callSystem.write(kSelection);
        sinceLast.restart();
    });
    const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.value(1).startsWith(QStringLiteral("Anwahl: ok (Anwahl empfangen: "))
                 && lines.value(1).contains(QStringLiteral("<EOT>1<ENQ>2")),
        qPrintable(output));
    while (const std::optional<char> byte = callSystem.readByte(0))
        QVERIFY(*byte != kAck);
}

TELVARIN_TEST_MAIN(TestCheck)
#include "tst_check.moc"
