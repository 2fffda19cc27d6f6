#include "config/Settings.h"
#include "fakes/FakeLoginGate.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeRecordDecoder.h"
#include "fakes/FakeSerialPort.h"
#include "intake/CaptureFile.h"
#include "intake/ReceiveEngine.h"
#include "intake/RecordProfile.h"
#include "support/TestMain.h"
#include "tools/LogReplay.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kBlockSize = 8;

} // namespace

class TestLogReplay : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void removeLineFeeds_data();
    void removeLineFeeds();
    void fileIsFedBlockByBlock_data();
    void fileIsFedBlockByBlock();
    void fileDialogUntilAnExistingFile();
    void transferNeedsTheLogin();
    void cancelStopsAfterTheBlockInProgress();
    void nextBlockWaitsForTheSentAnswers();
    void transferredDataGoToAnOpenCaptureFile();
    void menuItemFollowsThePortButNotDuringATransfer();

private:
    // Writes the capture file and starts its transfer.
    QString start(const QByteArray &content);
    // Ticks until the transfer has ended (at most a bound of ticks).
    void runToEnd();

    std::unique_ptr<QTemporaryDir> m_dir;
    Settings m_settings;
    RecordProfile m_profile;
    FakeSerialPort m_port;
    FakeRecordDecoder m_decoder;
    FakePrompts m_prompts;
    FakeLoginGate m_login;
    std::unique_ptr<ReceiveEngine> m_engine;
    std::unique_ptr<LogReplay> m_replay;
};

void TestLogReplay::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_profile = RecordProfile();
    m_profile.Erkennungszeichen = QStringLiteral("12");
    m_profile.Datensatz_Laenge = 15;
    m_port.events.clear();
    m_port.sent.clear();
    m_port.pendingOutput = 0;
    m_port.setPortOpen(true);
    m_decoder = FakeRecordDecoder();
    m_prompts = FakePrompts();
    m_login = FakeLoginGate();
    m_login.loggedIn = true;
    m_engine = std::make_unique<ReceiveEngine>(
        ReceiveEngine::Services {m_port, m_profile, m_settings, m_decoder});
    m_replay = std::make_unique<LogReplay>(
        LogReplay::Services {m_dir->path(), *m_engine, m_port, m_login, m_prompts, kBlockSize});
}

QString TestLogReplay::start(const QByteArray &content)
{
    const QString path = m_dir->filePath(QStringLiteral("ruf.log"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    file.close();
    m_prompts.fileAnswers.enqueue(path);
    m_replay->mnuSendText_Click();
    return path;
}

void TestLogReplay::runToEnd()
{
    for (int ticks = 0; m_replay->running() && ticks < 1000; ++ticks)
        m_replay->tick();
    QVERIFY(!m_replay->running());
}

// Each LF goes; a CR two characters before it goes with it; an LF in the second place ends
// the clean-up of the block.
void TestLogReplay::removeLineFeeds_data()
{
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("no LF") << "12 abc"
                           << "12 abc";
    QTest::newRow("CR LF: the CR stays") << "12 ab\r\ncd"
                                         << "12 ab\rcd";
    QTest::newRow("CR two before the LF goes") << "12 a\rb\ncd"
                                               << "12 abcd";
    QTest::newRow("several") << "12 a\nb\nc"
                             << "12 abc";
    QTest::newRow("LF first") << "\n12"
                              << "12";
    QTest::newRow("LF second ends the clean-up") << "a\nb\nc"
                                                 << "ab\nc";
    QTest::newRow("LF second after removals") << "\n\na\nb\nc"
                                              << "ab\nc";
}

void TestLogReplay::removeLineFeeds()
{
    QFETCH(QString, block);
    QFETCH(QString, cleaned);
    QCOMPARE(LogReplay::removeLineFeeds(block), cleaned);
}

// Each row: the file and the records the decoder is handed, one per block of eight bytes.
void TestLogReplay::fileIsFedBlockByBlock_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("records");
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("shorter than a block") << QByteArray("12 a") << QStringList {"12 a"};
    QTest::newRow("exactly one block") << QByteArray("12 abcde") << QStringList {"12 abcde"};
    QTest::newRow("two and a half blocks")
        << QByteArray("12 abcde12 fghij12 kl") << QStringList {"12 abcde", "12 fghij", "12 kl"};
    // A block without the recognition string hands on the record before it.
    QTest::newRow("no recognition string")
        << QByteArray("12 abcdexxxxxxxx") << QStringList {"12 abcde", "12 abcde"};
    QTest::newRow("line feeds removed per block")
        << QByteArray("12 ab\ncd12 efgh") << QStringList {"12 abcd", "12 efgh"};
}

void TestLogReplay::fileIsFedBlockByBlock()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, records);
    m_decoder.result = {false, false}; // the record stays current when none is found
    m_engine->geb_to_learn(QStringLiteral("12 partial"));
    m_engine->setLern_Satz(QStringLiteral("12 sample"));
    QSignalSpy started(m_replay.get(), &LogReplay::started);
    QSignalSpy finished(m_replay.get(), &LogReplay::finished);
    QSignalSpy progress(m_replay.get(), &LogReplay::progress);
    const QString path = start(content);
    QVERIFY(!path.isEmpty());

    QVERIFY(m_replay->running());
    QCOMPARE(started.size(), 1);
    QCOMPARE(
        started.first().first().toString(), QStringLiteral("Übertragung vom Logfile  ") + path);
    QCOMPARE(m_engine->Empf_Puffer(), QString());
    QCOMPARE(m_engine->Datensatz(), QString());
    QCOMPARE(m_engine->Lern_Satz(), QString());
    QVERIFY(!m_replay->sendTextEnabled());
    const OperatorPrompts::FileRequest &request = m_prompts.fileRequests.first();
    QCOMPARE(request.title, QStringLiteral("Logfile senden"));
    QCOMPARE(request.filter, QStringLiteral("Textdateien (*.log)|*.log|Alle Dateien (*.*)|*.*"));
    QCOMPARE(request.presetPath, m_dir->path() + QStringLiteral("/logfile"));

    m_replay->tick();
    QVERIFY(m_engine->Wiedergabe_aktiv() || content.isEmpty());
    runToEnd();
    QCOMPARE(m_decoder.records, records);
    QVERIFY(m_port.sent.isEmpty());
    QVERIFY(!m_engine->Wiedergabe_aktiv());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_replay->Uebertragung_Abbruch(), qint16(-1));
    QVERIFY(m_replay->sendTextEnabled());
    QCOMPARE(progress.last(), (QVariantList {qint64(content.size()), qint64(content.size())}));
    QVERIFY(m_prompts.messages.isEmpty());
}

void TestLogReplay::fileDialogUntilAnExistingFile()
{
    const QString missing = m_dir->filePath(QStringLiteral("fehlt.log"));
    m_prompts.fileAnswers << missing << m_dir->path();
    m_replay->mnuSendText_Click();
    QCOMPARE(m_prompts.fileRequests.size(), 3);
    QCOMPARE(m_prompts.messages, (QStringList {missing + QStringLiteral(" nicht gefunden!"),
                                     m_dir->path() + QStringLiteral(" nicht gefunden!")}));
    QCOMPARE(m_prompts.icons.first(), OperatorPrompts::Icon::Exclamation);
    QVERIFY(!m_replay->running());
    // Cancelled: the menu item is back.
    QVERIFY(m_replay->sendTextEnabled());
}

void TestLogReplay::transferNeedsTheLogin()
{
    m_login.loggedIn = false;
    QSignalSpy enabled(m_replay.get(), &LogReplay::sendTextEnabledChanged);
    QVERIFY(!start("12 abc").isEmpty());
    QCOMPARE(m_login.gateRuns, 1);
    QVERIFY(m_prompts.fileRequests.isEmpty());
    QVERIFY(!m_replay->running());
    QVERIFY(enabled.isEmpty());
}

void TestLogReplay::cancelStopsAfterTheBlockInProgress()
{
    QVERIFY(!start("12 abcde12 fghij12 kl").isEmpty());
    m_replay->tick();
    m_replay->cancel();
    runToEnd();
    QCOMPARE(m_decoder.records, QStringList {QStringLiteral("12 abcde")});
    QVERIFY(m_replay->sendTextEnabled());

    // A second transfer starts afresh.
    QVERIFY(!start("12 xyz").isEmpty());
    runToEnd();
    QCOMPARE(m_decoder.records.last(), QStringLiteral("12 xyz"));
}

// What the receive side answered (a second ACK) leaves the port before the next block; a
// cancel still ends a transfer that waits for a stalled port.
void TestLogReplay::nextBlockWaitsForTheSentAnswers()
{
    QVERIFY(!start("12 abcde12 fghij").isEmpty());
    m_replay->tick();
    m_port.pendingOutput = 1;
    m_replay->tick();
    m_replay->tick();
    QCOMPARE(m_decoder.records.size(), 1);
    m_port.pendingOutput = 0;
    m_replay->tick();
    QCOMPARE(m_decoder.records.size(), 2);

    QVERIFY(!start("12 abcde12 fghij").isEmpty());
    m_port.pendingOutput = 1;
    m_replay->tick();
    m_replay->cancel();
    runToEnd();
    QCOMPARE(m_decoder.records.size(), 2);
}

void TestLogReplay::transferredDataGoToAnOpenCaptureFile()
{
    CaptureFile capture(m_prompts);
    const QString capturePath = m_dir->filePath(QStringLiteral("mitschnitt.log"));
    QVERIFY(!capture.open(capturePath));
    m_engine->setCaptureFile(&capture);
    QVERIFY(!start("12 abcde12 fghij\n").isEmpty());
    runToEnd();
    capture.close();
    QFile file(capturePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("12 abcde12 fghij"));
}

void TestLogReplay::menuItemFollowsThePortButNotDuringATransfer()
{
    QVERIFY(!m_replay->sendTextEnabled());
    m_replay->followPortState(true);
    QVERIFY(m_replay->sendTextEnabled());
    m_replay->followPortState(false);
    QVERIFY(!m_replay->sendTextEnabled());

    QVERIFY(!start("12 abcde12 fghij").isEmpty());
    m_replay->followPortState(true);
    QVERIFY(!m_replay->sendTextEnabled());
    // A second start while one runs does nothing.
    m_replay->mnuSendText_Click();
    QCOMPARE(m_prompts.fileRequests.size(), 1);
    runToEnd();
    QVERIFY(m_replay->sendTextEnabled());
}

TELVARIN_TEST_MAIN(TestLogReplay)
#include "tst_logreplay.moc"
