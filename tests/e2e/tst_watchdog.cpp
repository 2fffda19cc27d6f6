#include "e2e/ProgramRig.h"
#include "support/TestMain.h"

#include <QFile>

#include <algorithm>
#include <csignal>
#include <memory>

// The watchdog through the whole program, with its clocks sped up twenty times (a minute tick
// of 59000 ms every 2.95 s): after a transmission without the recognition string the silent
// minutes count, the period reached writes its protocol line, the period exceeded writes the
// restart line and runs the site's restart command (a script here, never the real restart),
// again at every tick while the program runs; the system's termination signal then ends the
// program without any question.

using namespace e2e;

namespace {

constexpr int kSpeedUp = 20;
constexpr qint16 kPeriod = 2;
// A record without the recognition string "12", long enough to complete a transmission.
const QByteArray kUnrecognised = "xx  0345 Bad 4799";

} // namespace

class TestWatchdog : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_rig = std::make_unique<ProgramRig>(QStringLiteral(TELVARIN_PROGRAM)); }
    void cleanup();

    void silentLinkRestartsThePc();

private:
    std::unique_ptr<ProgramRig> m_rig;
};

void TestWatchdog::cleanup()
{
    if (QTest::currentTestFailed() && m_rig)
        qWarning().noquote() << "program output:" << m_rig->programOutput();
    m_rig.reset();
}

void TestWatchdog::silentLinkRestartsThePc()
{
    // Without the restart option a shutdown would ask; the restart under way asks nothing.
    Installation installation;
    installation.Neustart_Ein = 0;
    installation.Watchdog_Ein = 1;
    installation.Watchdog_Minuten = kPeriod;
    installation.Stoer_Ziel = "0";
    QString failure = m_rig->install(installation);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString script = m_rig->programDir() + QStringLiteral("/../neustart");
    const QString calls = m_rig->programDir() + QStringLiteral("/../neustart.log");
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nprintf '%s|' \"$@\" >> \"$(dirname \"$0\")/neustart.log\"\n"
               "printf '\\r\\n' >> \"$(dirname \"$0\")/neustart.log\"\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    failure = m_rig->addToStore(
        "[System]\nNeustartbefehl=\"" + QFile::encodeName(script) + " --reboot jetzt\"\n");
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    m_rig->setClockSpeedUp(kSpeedUp);
    failure = m_rig->startProgram();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QTRY_VERIFY2_WITH_TIMEOUT(m_rig->ready(), qPrintable(m_rig->programOutput()), kWaitMs);

    RawLine line;
    QVERIFY(line.open(m_rig->callSystemEnd()));
    QVERIFY(line.write(kSelection));
    QCOMPARE(line.readByte(), std::optional<char>(kAck));
    QVERIFY(line.write(kUnrecognised));

    // Counted at two ticks: the expiry line; at the third the restart line and the command,
    // asked for again at the fourth.
    const auto endsWith = [&](const QString &text) {
        const QStringList lines = m_rig->protocolLines();
        return std::any_of(
            lines.cbegin(), lines.cend(), [&](const QString &l) { return l.endsWith(text); });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(
        linesOf(calls).size() >= 2, qPrintable(m_rig->protocolLines().join(u'\n')), kWaitMs * 2);
    QVERIFY2(m_rig->programRunning(), "the program ended by itself");
    const QStringList protocol = m_rig->protocolLines();
    QVERIFY2(
        endsWith(QStringLiteral(" Watchdog ist abgelaufen  2")), qPrintable(protocol.join(u'\n')));
    QVERIFY2(endsWith(QStringLiteral(" PC Neustart  3")), qPrintable(protocol.join(u'\n')));
    QVERIFY2(endsWith(QStringLiteral(" PC Neustart  4")), qPrintable(protocol.join(u'\n')));
    QCOMPARE(linesOf(calls).constFirst(), QStringLiteral("--reboot|jetzt|"));

    // The system goes down and ends the program: no login, no question.
    QVERIFY(::kill(static_cast<pid_t>(m_rig->program().processId()), SIGTERM) == 0);
    QVERIFY2(m_rig->program().waitForFinished(kWaitMs), "the program did not end");
    QCOMPARE(m_rig->program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_rig->program().exitCode(), 0);
}

TELVARIN_TEST_MAIN(TestWatchdog)

#include "tst_watchdog.moc"
