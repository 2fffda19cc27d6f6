#include "e2e/NotifySocket.h"
#include "e2e/NurseCallSender.h"
#include "e2e/ProgramRig.h"
#include "support/TestMain.h"
#include "support/TextFiles.h"

#include <algorithm>
#include <csignal>
#include <memory>

// The program as a systemd service: no window, its state told over the notification socket
// that the test holds in place of systemd, a termination signal ending it as a shutdown.

using namespace e2e;

class TestService : public QObject
{
    Q_OBJECT
private slots:
    void runsAndStopsAsAService();
    void notSetUpIsSaidAndTheServiceRuns_data();
    void notSetUpIsSaidAndTheServiceRuns();
    void commandLineIsChecked_data();
    void commandLineIsChecked();
};

// Ready once started, alive at half the watchdog period, its status changing with a call
// that arrives, and a termination signal ending it at once with the call saved.
void TestService::runsAndStopsAsAService()
{
    ProgramRig rig(QStringLiteral(TELVARIN_PROGRAM));
    NotifySocket systemd;
    const QString opened = systemd.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    // Line 1 has no controller: the call waits in call memory 1.
    QVERIFY(rig.install({.Neustart_Ein = 0, .LL_Quittung = 1}).isEmpty());
    rig.setProgramArguments(
        {QStringLiteral("--service"), QStringLiteral("--dir"), rig.programDir()});
    rig.setProgramEnvironment(QStringLiteral("NOTIFY_SOCKET"), systemd.path());
    rig.setProgramEnvironment(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000"));
    // No display and no platform plugin are needed.
    rig.setProgramEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none"));
    const QString started = rig.startProgram();
    QVERIFY2(started.isEmpty(), qPrintable(started));

    QTRY_VERIFY2_WITH_TIMEOUT(
        systemd.count(QStringLiteral("READY=1")) == 1, qPrintable(rig.programOutput()), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(systemd.count(QStringLiteral("WATCHDOG=1")) >= 3, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!systemd.statuses().isEmpty(), kWaitMs);
    QVERIFY2(systemd.statuses().constLast().startsWith(
                 QStringLiteral("port open, noch keine Übertragung, memory 1: 0 waiting")),
        qPrintable(systemd.statuses().join(u'\n')));

    const QString record = QStringLiteral("12  0123 Bad 4711");
    const SenderRun run =
        sendRecords(QStringLiteral(TELVARIN_SIM_SENDER), rig.callSystemEnd(), {record}, kWaitMs);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.events, exchangeEvents(record, true));
    // The status follows the call, and counts the seconds since its transmission.
    QTRY_VERIFY2_WITH_TIMEOUT(
        systemd.statuses().constLast().contains(QLatin1String("memory 1: 1 waiting")),
        qPrintable(systemd.statuses().join(u'\n')), kWaitMs);
    QVERIFY2(systemd.statuses().constLast().startsWith(
                 QStringLiteral("port open, letzte Übertragung vor ")),
        qPrintable(systemd.statuses().join(u'\n')));

    // The restart option is off in the settings file, yet nobody is asked.
    QCOMPARE(::kill(static_cast<pid_t>(rig.program().processId()), SIGTERM), 0);
    QVERIFY2(rig.program().waitForFinished(kWaitMs), "the service did not end");
    QCOMPARE(rig.program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(rig.program().exitCode(), 0);
    QCOMPARE(systemd.count(QStringLiteral("STOPPING=1")), 1);
    const QStringList calls = linesOf(rig.programDir() + QStringLiteral("/last_Calls.txt"));
    QVERIFY2(!calls.isEmpty() && calls[0].startsWith(QStringLiteral("\"12\",")),
        qPrintable(calls.join(u'|')));
}

// A program directory without its settings file or profile, and a serial device that is not
// there: the service says so in the journal with the priorities that `journalctl -p` filters
// by, tells systemd "nicht eingerichtet" with what is missing, and runs on.
void TestService::notSetUpIsSaidAndTheServiceRuns_data()
{
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("gaps"); // %1 the program directory
    QTest::newRow("no settings file") << QStringLiteral(
        "Telvarin.ini") << QStringLiteral("%1/Telvarin.ini fehlt, kein Profil gewählt");
    QTest::newRow("no profile file")
        << QStringLiteral("a.prf") << QStringLiteral("Profil %1/a.prf fehlt");
}

void TestService::notSetUpIsSaidAndTheServiceRuns()
{
    QFETCH(QString, removed);
    QFETCH(QString, gaps);
    ProgramRig rig(QStringLiteral(TELVARIN_PROGRAM));
    NotifySocket systemd;
    const QString opened = systemd.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QVERIFY(rig.install({}).isEmpty());
    QVERIFY(QFile::remove(rig.programDir() + u'/' + removed));
    rig.pullLine();
    rig.setProgramArguments(
        {QStringLiteral("--service"), QStringLiteral("--dir"), rig.programDir()});
    rig.setProgramEnvironment(QStringLiteral("NOTIFY_SOCKET"), systemd.path());
    rig.setProgramEnvironment(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000"));
    const QString started = rig.startProgram();
    QVERIFY2(started.isEmpty(), qPrintable(started));

    const QString status = QStringLiteral("nicht eingerichtet: ") + gaps.arg(rig.programDir());
    QTRY_VERIFY_WITH_TIMEOUT(systemd.count(QStringLiteral("READY=1")) == 1, kWaitMs);
    QCOMPARE(systemd.statuses().value(0), status);
    // Running on: the watchdog hears from it, the status stays.
    const qsizetype alive = systemd.count(QStringLiteral("WATCHDOG=1"));
    QTRY_VERIFY_WITH_TIMEOUT(systemd.count(QStringLiteral("WATCHDOG=1")) >= alive + 2, kWaitMs);
    QCOMPARE(systemd.statuses(), QStringList {status});

    const QString journal = rig.programOutput();
    const QStringList lines = journal.split(u'\n');
    const auto said = [&lines](const QString &start) {
        return std::any_of(lines.begin(), lines.end(),
            [&start](const QString &line) { return line.startsWith(start); });
    };
    QVERIFY2(said(QStringLiteral("<3>") + status + u'.'), qPrintable(journal));
    QVERIFY2(said(QStringLiteral("<4>Meldung: COM1 (%1) kann nicht geöffnet werden: ")
                      .arg(rig.programEnd())),
        qPrintable(journal));

    QCOMPARE(::kill(static_cast<pid_t>(rig.program().processId()), SIGTERM), 0);
    QVERIFY2(rig.program().waitForFinished(kWaitMs), "the service did not end");
    QCOMPARE(rig.program().exitCode(), 0);
}

void TestService::commandLineIsChecked_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::newRow("help") << QStringList {QStringLiteral("--help")} << 0
                          << QStringLiteral("--service");
    QTest::newRow("unknown option")
        << QStringList {QStringLiteral("--servce")} << 2 << QStringLiteral("--servce");
    QTest::newRow("directory missing") << QStringList {QStringLiteral("--service"),
        QStringLiteral("--dir")} << 2 << QStringLiteral("--dir");
    QTest::newRow("no such directory") << QStringList {QStringLiteral("--service"),
        QStringLiteral("--dir"), QStringLiteral("/nonexistent/telvarin")}
                                       << 2 << QStringLiteral("/nonexistent/telvarin");
}

void TestService::commandLineIsChecked()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(TELVARIN_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(kWaitMs));
    QCOMPARE(program.exitCode(), exitCode);
    const QString output = QString::fromLocal8Bit(program.readAll());
    QVERIFY2(output.contains(says), qPrintable(output));
}

TELVARIN_TEST_MAIN(TestService)
#include "tst_service.moc"
