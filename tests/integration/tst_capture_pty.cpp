#include "adapters/line/ThreadedSerialPort.h"
#include "config/Settings.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDialOut.h"
#include "fakes/FakeLoginGate.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeSerialPort.h"
#include "fakes/FakeSettingsStore.h"
#include "intake/ActiveProfile.h"
#include "intake/CallLedger.h"
#include "intake/CallMemory.h"
#include "intake/CaptureFile.h"
#include "intake/Decoder.h"
#include "intake/DuplicateWindow.h"
#include "intake/ReceiveEngine.h"
#include "intake/SerialLink.h"
#include "journal/CallStatistics.h"
#include "journal/ProtocolFiles.h"
#include "journal/RecordList.h"
#include "support/PtyLineProfile.h"
#include "support/PtyPair.h"
#include "support/SenderArguments.h"
#include "support/TestMain.h"
#include "support/TextFiles.h"
#include "tools/LogReplay.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

// A capture of real traffic: the nurse-call sender on one end of a socat pseudo-terminal pair,
// the receive side behind the threaded serial port on the other with a capture file open. The
// capture is then transferred through a second receive side of its own, which must come to
// the same calls and the same record-file lines.

namespace {

constexpr int kWaitMs = 20000;
constexpr int kSenderRunMs = 120000;
constexpr int kSecondAckMs = 3000;

// Two admitted calls, one out of range and one without the recognition string, all of the
// same length.
const QStringList kRecords {QStringLiteral("12  0123 Bad 4711"),
    QStringLiteral("12   124 Bad 4712"), QStringLiteral("12   500 Bad 4713"),
    QStringLiteral("34  0456 Bad 4714")};

// The receive side of a program directory, wired as the program wires it, on the given port.
struct Intake
{
    Intake(const QString &appPath, SerialPort &port)
        : profile(appPath, settings)
        , protocol(appPath, clock)
        , ledger({appPath, memory1, memory2, recordList, settings, clock})
        , duplicates(settings)
        , decoder({profile.values(), settings, table, ledger, duplicates, dialOut, protocol,
              recordList, clock, prompts, statistics})
        , engine({port, profile.values(), settings, decoder})
        , capture(prompts)
    {
        settings.Zimmernr_min = 1;
        settings.Zimmernr_max = 499;
        settings.LL_Quittung = 1;
        settings.aktives_Profil = kPtyLineProfileName;
        profile.load_click();
        decoder.fillMonatsnamen();
        decoder.Grid_init();
        engine.resetBuffer();
        engine.setCaptureFile(&capture);
    }

    Settings settings;
    TextTable table;
    ActiveProfile profile;
    CallMemory memory1;
    CallMemory memory2;
    FakeDialOut dialOut;
    FakeClock clock;
    ProtocolFiles protocol;
    RecordList recordList;
    FakePrompts prompts;
    FakeLoginGate login;
    CallStatistics statistics;
    CallLedger ledger;
    DuplicateWindow duplicates;
    Decoder decoder;
    ReceiveEngine engine;
    CaptureFile capture;
};

bool prepareProgramDirectory(const QString &appPath)
{
    QFile profileFile(appPath + u'/' + kPtyLineProfileName);
    return QDir().mkpath(appPath + QStringLiteral("/Protokolle"))
           && profileFile.open(QIODevice::WriteOnly) && profileFile.write(kPtyLineProfile) > 0;
}

QStringList memorySlots(const CallMemory &memory)
{
    QStringList rooms;
    for (int slot = 0; slot < CallMemory::kSlots; ++slot)
        rooms << memory.Rufspeicher(slot);
    return rooms;
}

} // namespace

class TestCapturePty : public QObject
{
    Q_OBJECT
private slots:
    void captureReplaysToTheSameCalls();
};

void TestCapturePty::captureReplaysToTheSameCalls()
{
    QTemporaryDir dir;
    const QString capturingPath = dir.filePath(QStringLiteral("capturing"));
    const QString replayingPath = dir.filePath(QStringLiteral("replaying"));
    QVERIFY(prepareProgramDirectory(capturingPath));
    QVERIFY(prepareProgramDirectory(replayingPath));
    const QString stationEnd = dir.filePath(QStringLiteral("station"));
    const QString senderEnd = dir.filePath(QStringLiteral("sender"));
    PtyPair line;
    const QString failure = line.start(stationEnd, senderEnd, kWaitMs);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // Capturing on the real line.
    FakeSettingsStore store;
    store.setValue(QStringLiteral("Schnittstellen"), QStringLiteral("Com1"), stationEnd);
    ThreadedSerialPort port(store);
    port.setCommPort(1);
    port.setSettings(QStringLiteral("9600,n,8,1")); // pseudo-terminals refuse parity
    Intake capturing(capturingPath, port);
    SerialLink link({port, capturing.engine, capturing.settings, capturing.prompts, capturing.login,
        capturing.recordList, capturing.clock});
    link.Open_com();
    QVERIFY2(port.portOpen(), qPrintable(capturing.prompts.messages.join(u'\n')));
    const QString capturePath = capturingPath + QStringLiteral("/logfile");
    QVERIFY(!capturing.capture.open(capturePath));

    QProcess sender;
    QSignalSpy finished(&sender, &QProcess::finished);
    sender.start(QStringLiteral(TELVARIN_SIM_SENDER),
        senderArguments(senderEnd, kRecords, kWaitMs, kSecondAckMs));
    // Never a blocking wait here: the station must answer while the sender runs.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kSenderRunMs);
    QVERIFY2(sender.exitCode() == 0, sender.readAllStandardError().constData());
    QCoreApplication::processEvents();
    capturing.capture.close();
    port.setPortOpen(false);

    QFile captured(capturePath);
    QVERIFY(captured.open(QIODevice::ReadOnly));
    QCOMPARE(captured.readAll(), kRecords.join(QString()).toLatin1());
    QCOMPARE(memorySlots(capturing.memory1).mid(0, 2),
        (QStringList {QStringLiteral("12"), QStringLiteral("124")}));

    // The transfer, one transmission per block (the port's output buffer size).
    FakeSerialPort replayPort;
    replayPort.setPortOpen(true);
    Intake replaying(replayingPath, replayPort);
    replaying.login.loggedIn = true;
    LogReplay replay({replayingPath, replaying.engine, replayPort, replaying.login,
        replaying.prompts, static_cast<int>(kRecords.first().size())});
    replaying.prompts.fileAnswers.enqueue(capturePath);
    replay.mnuSendText_Click();
    QVERIFY(replay.running());
    for (int ticks = 0; replay.running() && ticks < kRecords.size() + 2; ++ticks)
        replay.tick();
    QVERIFY(!replay.running());

    // No selection is answered; the second ACK follows each record the decoder ran through,
    // as on the line.
    QCOMPARE(replayPort.sent, QByteArray(3, '\x06'));
    QCOMPARE(memorySlots(replaying.memory1), memorySlots(capturing.memory1));
    QCOMPARE(memorySlots(replaying.memory2), memorySlots(capturing.memory2));
    QCOMPARE(replaying.dialOut.calls, capturing.dialOut.calls);
    QCOMPARE(replaying.decoder.Ruf_Zaehler(), capturing.decoder.Ruf_Zaehler());
    const QStringList recordLines = linesOf(capturing.protocol.recordFilePath());
    QCOMPARE(recordLines.size(), 3);
    QCOMPARE(linesOf(replaying.protocol.recordFilePath()), recordLines);
    QCOMPARE(linesOf(replaying.protocol.protocolFilePath()),
        linesOf(capturing.protocol.protocolFilePath()));
    QVERIFY(replaying.prompts.messages.isEmpty());
}

TELVARIN_TEST_MAIN(TestCapturePty)
#include "tst_capture_pty.moc"
