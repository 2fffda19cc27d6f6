#include "e2e/NotifySocket.h"
#include "e2e/NurseCallSender.h"
#include "e2e/ProgramRig.h"
#include "support/TestMain.h"
#include "support/TextFiles.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>

// The program as a systemd service: no window, its state told over the notification socket
// that the test holds in place of systemd, a termination signal ending it as a shutdown. The
// service runs from the service program, which loads no GUI library.

using namespace e2e;

namespace {

// The files that a running process has mapped.
QStringList mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString file = QString::fromLocal8Bit(line.split(' ').constLast());
        if (file.startsWith(u'/') && !files.contains(file))
            files.append(file);
    }
    return files;
}

} // namespace

class TestService : public QObject
{
    Q_OBJECT
private slots:
    void runsAndStopsAsAService_data();
    void runsAndStopsAsAService();
    void notSetUpIsSaidAndTheServiceRuns_data();
    void notSetUpIsSaidAndTheServiceRuns();
    void commandLineIsChecked_data();
    void commandLineIsChecked();
    void serviceProgramMissing();
};

void TestService::runsAndStopsAsAService_data()
{
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("telvarin --service") << true << QStringList {QStringLiteral("--service")};
    QTest::newRow("telvarin-service") << false << QStringList {};
}

// Ready once started, running as the service program with no GUI library loaded, alive at
// half the watchdog period, its status changing with a call that arrives, and a termination
// signal ending it at once with the call saved.
void TestService::runsAndStopsAsAService()
{
    QFETCH(bool, handedOver);
    QFETCH(QStringList, arguments);
    ProgramRig rig(QStringLiteral(TELVARIN_PROGRAM));
    NotifySocket systemd;
    const QString opened = systemd.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    // Line 1 has no controller: the call waits in call memory 1.
    QVERIFY(rig.install({.Neustart_Ein = 0, .LL_Quittung = 1}).isEmpty());
    if (!handedOver)
        rig.setStartedFile(rig.serviceProgramFile());
    rig.setProgramArguments(arguments << QStringLiteral("--dir") << rig.programDir());
    rig.setProgramEnvironment(QStringLiteral("NOTIFY_SOCKET"), systemd.path());
    rig.setProgramEnvironment(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000"));
    // No display and no platform plugin are needed.
    rig.setProgramEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none"));
    const QString started = rig.startProgram();
    QVERIFY2(started.isEmpty(), qPrintable(started));

    QString output; // everything the service wrote
    QTRY_VERIFY2_WITH_TIMEOUT(systemd.count(QStringLiteral("READY=1")) == 1,
        qPrintable(output += rig.programOutput()), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), kWaitMs);
    // The process that systemd started is the service program now, without Qt's GUI
    // libraries and without any Qt plugin.
    const qint64 pid = rig.program().processId();
    QCOMPARE(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe"),
        std::filesystem::canonical(rig.serviceProgramFile().toStdString()));
    const QStringList mapped = mappedFiles(pid);
    QVERIFY2(mapped.indexOf(QRegularExpression(QStringLiteral(".*/libQt6Core\\.so.*"))) >= 0,
        qPrintable(mapped.join(u' ')));
    QVERIFY2(mapped.indexOf(QRegularExpression(
                 QStringLiteral(".*/libQt6(Gui|Widgets)\\.so.*|.*/qt6/plugins/.*")))
                 < 0,
        qPrintable(mapped.join(u' ')));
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

    // A line lost while running is a warning in the journal.
    rig.pullLine();
    const QRegularExpression lostLine(
        QStringLiteral("^<4>Schnittstelle ausgefallen: "), QRegularExpression::MultilineOption);
    QTRY_VERIFY2_WITH_TIMEOUT(
        (output += rig.programOutput()).contains(lostLine), qPrintable(output), kWaitMs);

    // The restart option is off in the settings file, yet nobody is asked.
    QCOMPARE(::kill(static_cast<pid_t>(rig.program().processId()), SIGTERM), 0);
    QVERIFY2(rig.program().waitForFinished(kWaitMs), "the service did not end");
    QCOMPARE(rig.program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(rig.program().exitCode(), 0);
    QCOMPARE(systemd.count(QStringLiteral("STOPPING=1")), 1);
    const QStringList calls = linesOf(rig.programDir() + QStringLiteral("/last_Calls.txt"));
    QVERIFY2(!calls.isEmpty() && calls[0].startsWith(QStringLiteral("\"12\",")),
        qPrintable(calls.join(u'|')));
    // Qt's TLS set-up, which finds no backend, said nothing.
    output += rig.programOutput();
    QVERIFY2(!output.contains(QLatin1String("qt.network.ssl")), qPrintable(output));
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
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    const QString telvarin = QStringLiteral(TELVARIN_PROGRAM);
    const QString service = QStringLiteral(TELVARIN_SERVICE_PROGRAM);
    QTest::newRow("help") << telvarin << QStringList {QStringLiteral("--help")} << 0
                          << QStringLiteral("--service");
    QTest::newRow("unknown option")
        << telvarin << QStringList {QStringLiteral("--servce")} << 2 << QStringLiteral("--servce");
    QTest::newRow("directory missing")
        << telvarin << QStringList {QStringLiteral("--service"), QStringLiteral("--dir")} << 2
        << QStringLiteral("--dir");
    QTest::newRow("no such directory")
        << telvarin
        << QStringList {QStringLiteral("--service"), QStringLiteral("--dir"),
               QStringLiteral("/nonexistent/telvarin")}
        << 2 << QStringLiteral("/nonexistent/telvarin");
    QTest::newRow("service program: help") << service << QStringList {QStringLiteral("-h")} << 0
                                           << QStringLiteral("telvarin-service [--dir");
    QTest::newRow("service program: no such directory")
        << service << QStringList {QStringLiteral("--dir=/nonexistent/telvarin")} << 2
        << QStringLiteral("/nonexistent/telvarin");
}

void TestService::commandLineIsChecked()
{
    QFETCH(QString, file);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(file, arguments);
    QVERIFY(program.waitForFinished(kWaitMs));
    QCOMPARE(program.exitCode(), exitCode);
    const QString output = QString::fromLocal8Bit(program.readAll());
    QVERIFY2(output.contains(says), qPrintable(output));
}

// telvarin --service without the service program beside it says so and fails.
void TestService::serviceProgramMissing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString alone = dir.filePath(QStringLiteral("telvarin"));
    QVERIFY(QFile::copy(QStringLiteral(TELVARIN_PROGRAM), alone));
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(alone, {QStringLiteral("--service"), QStringLiteral("--dir"), dir.path()});
    QVERIFY(program.waitForFinished(kWaitMs));
    QCOMPARE(program.exitCode(), 1);
    const QString output = QString::fromLocal8Bit(program.readAll());
    QVERIFY2(output.contains(dir.filePath(QStringLiteral("telvarin-service"))), qPrintable(output));
}

TELVARIN_TEST_MAIN(TestService)
#include "tst_service.moc"
