/*
 * Tests the log replay, which feeds a capture file to the receive engine's decoder in blocks of
 * eight bytes. One block goes per tick, with line feeds removed first. Starting needs the login
 * and an existing file, and clears the engine's buffers. The next block waits until the port has
 * no output pending, and a cancel takes effect after the block in progress. The tests also check
 * the menu item, which follows the port state except while a transfer runs, and the copy of
 * replayed data in an open capture file.
 */
#include "intake/CaptureFile.h"
#include "support/ReplayRig.h"
#include "support/TestMain.h"

#include <QSignalSpy>

#include <memory>

namespace {

// Small enough that short test files span several blocks.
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
    QString start(const QByteArray &content)
    {
        // Gives an empty string when the rig could not start, so callers can check the path.
        return m_rig->start(content) ? m_rig->capturePath() : QString();
    }
    void runToEnd() { QVERIFY(m_rig->runToEnd()); }

    // Rebuilt in init before every test function.
    std::unique_ptr<ReplayRig> m_rig;
};

void TestLogReplay::init()
{
    m_rig = std::make_unique<ReplayRig>(kBlockSize);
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
    // The LF is at index 5 and the CR at index 3, so both go and "12 abcd" is left.
    QTest::newRow("CR two before the LF goes") << "12 a\rb\ncd"
                                               << "12 abcd";
    QTest::newRow("several") << "12 a\nb\nc"
                             << "12 abc";
    QTest::newRow("LF first") << "\n12"
                              << "12";
    // The LF at index 1 is removed, and then clean-up stops, so the later LF stays.
    QTest::newRow("LF second ends the clean-up") << "a\nb\nc"
                                                 << "ab\nc";
    // The LF at index 0 goes twice, leaving "a\nb\nc". The LF now at index 1 goes and ends the
    // clean-up, leaving "ab\nc".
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
    // The first block "12 ab\ncd" is exactly eight bytes and is cleaned to "12 abcd".
    QTest::newRow("line feeds removed per block")
        << QByteArray("12 ab\ncd12 efgh") << QStringList {"12 abcd", "12 efgh"};
}

void TestLogReplay::fileIsFedBlockByBlock()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, records);
    m_rig->decoder.result = {false, false}; // the record stays current when none is found
    // Fills the engine's buffers so the checks after start show that starting empties them.
    m_rig->engine.geb_to_learn(QStringLiteral("12 partial"));
    m_rig->engine.setLern_Satz(QStringLiteral("12 sample"));
    QSignalSpy started(&m_rig->replay, &LogReplay::started);
    QSignalSpy finished(&m_rig->replay, &LogReplay::finished);
    QSignalSpy progress(&m_rig->replay, &LogReplay::progress);
    const QString path = start(content);
    QVERIFY(!path.isEmpty());

    QVERIFY(m_rig->replay.running());
    QCOMPARE(started.size(), 1);
    QCOMPARE(
        started.first().first().toString(), QStringLiteral("Übertragung vom Logfile  ") + path);
    QCOMPARE(m_rig->engine.Empf_Puffer(), QString());
    QCOMPARE(m_rig->engine.Datensatz(), QString());
    QCOMPARE(m_rig->engine.Lern_Satz(), QString());
    QVERIFY(!m_rig->replay.sendTextEnabled());
    const OperatorPrompts::FileRequest &request = m_rig->prompts.fileRequests.first();
    QCOMPARE(request.title, QStringLiteral("Logfile senden"));
    QCOMPARE(request.filter, QStringLiteral("Textdateien (*.log)|*.log|Alle Dateien (*.*)|*.*"));
    QCOMPARE(request.presetPath, m_rig->dir.path() + QStringLiteral("/logfile"));

    m_rig->replay.tick();
    // An empty file has no block to replay, so the engine never becomes active.
    QVERIFY(m_rig->engine.Wiedergabe_aktiv() || content.isEmpty());
    runToEnd();
    QCOMPARE(m_rig->decoder.records, records);
    QVERIFY(m_rig->port.sent.isEmpty());
    QVERIFY(!m_rig->engine.Wiedergabe_aktiv());
    QCOMPARE(finished.size(), 1);
    // After a run that ends normally the cancel marker reads -1.
    QCOMPARE(m_rig->replay.Uebertragung_Abbruch(), qint16(-1));
    QVERIFY(m_rig->replay.sendTextEnabled());
    // The last progress report gives bytes done and bytes in total, both equal to the file size.
    QCOMPARE(progress.last(), (QVariantList {qint64(content.size()), qint64(content.size())}));
    QVERIFY(m_rig->prompts.messages.isEmpty());
}

void TestLogReplay::fileDialogUntilAnExistingFile()
{
    const QString missing = m_rig->dir.filePath(QStringLiteral("fehlt.log"));
    // A missing file and a folder each bring a "nicht gefunden!" message and the dialog again. The
    // third dialog finds no queued answer and counts as cancelled.
    m_rig->prompts.fileAnswers << missing << m_rig->dir.path();
    m_rig->replay.mnuSendText_Click();
    QCOMPARE(m_rig->prompts.fileRequests.size(), 3);
    QCOMPARE(m_rig->prompts.messages, (QStringList {missing + QStringLiteral(" nicht gefunden!"),
                                          m_rig->dir.path() + QStringLiteral(" nicht gefunden!")}));
    QCOMPARE(m_rig->prompts.icons.first(), OperatorPrompts::Icon::Exclamation);
    QVERIFY(!m_rig->replay.running());
    // Cancelled: the menu item is back.
    QVERIFY(m_rig->replay.sendTextEnabled());
}

void TestLogReplay::transferNeedsTheLogin()
{
    m_rig->login.loggedIn = false;
    QSignalSpy enabled(&m_rig->replay, &LogReplay::sendTextEnabledChanged);
    // The capture file is still written, so the returned path is not empty, but the refused gate
    // stops everything before the dialog.
    QVERIFY(!start("12 abc").isEmpty());
    QCOMPARE(m_rig->login.gateRuns, 1);
    QVERIFY(m_rig->prompts.fileRequests.isEmpty());
    QVERIFY(!m_rig->replay.running());
    // A refused start leaves the menu item as it was.
    QVERIFY(enabled.isEmpty());
}

void TestLogReplay::cancelStopsAfterTheBlockInProgress()
{
    QVERIFY(!start("12 abcde12 fghij12 kl").isEmpty());
    // One tick hands the first block. The cancel then stops the transfer before the second.
    m_rig->replay.tick();
    m_rig->replay.cancel();
    runToEnd();
    QCOMPARE(m_rig->decoder.records, QStringList {QStringLiteral("12 abcde")});
    QVERIFY(m_rig->replay.sendTextEnabled());

    // A second transfer starts afresh.
    QVERIFY(!start("12 xyz").isEmpty());
    runToEnd();
    QCOMPARE(m_rig->decoder.records.last(), QStringLiteral("12 xyz"));
}

// What the receive side answered (a second ACK) leaves the port before the next block; a
// cancel still ends a transfer that waits for a stalled port.
void TestLogReplay::nextBlockWaitsForTheSentAnswers()
{
    QVERIFY(!start("12 abcde12 fghij").isEmpty());
    m_rig->replay.tick();
    // Output still pending on the port holds back the next block for as many ticks as it lasts.
    m_rig->port.pendingOutput = 1;
    m_rig->replay.tick();
    m_rig->replay.tick();
    QCOMPARE(m_rig->decoder.records.size(), 1);
    m_rig->port.pendingOutput = 0;
    m_rig->replay.tick();
    QCOMPARE(m_rig->decoder.records.size(), 2);

    QVERIFY(!start("12 abcde12 fghij").isEmpty());
    // The stall starts before the first block of the second transfer, so the cancel ends it with
    // no record added.
    m_rig->port.pendingOutput = 1;
    m_rig->replay.tick();
    m_rig->replay.cancel();
    runToEnd();
    QCOMPARE(m_rig->decoder.records.size(), 2);
}

void TestLogReplay::transferredDataGoToAnOpenCaptureFile()
{
    CaptureFile capture(m_rig->prompts);
    const QString capturePath = m_rig->dir.filePath(QStringLiteral("mitschnitt.log"));
    QVERIFY(!capture.open(capturePath));
    m_rig->engine.setCaptureFile(&capture);
    // The trailing "\n" forms a third block that cleans to nothing, so the capture holds the two
    // blocks without it.
    QVERIFY(!start("12 abcde12 fghij\n").isEmpty());
    runToEnd();
    capture.close();
    QFile file(capturePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("12 abcde12 fghij"));
}

void TestLogReplay::menuItemFollowsThePortButNotDuringATransfer()
{
    QVERIFY(!m_rig->replay.sendTextEnabled());
    m_rig->replay.followPortState(true);
    QVERIFY(m_rig->replay.sendTextEnabled());
    m_rig->replay.followPortState(false);
    QVERIFY(!m_rig->replay.sendTextEnabled());

    QVERIFY(!start("12 abcde12 fghij").isEmpty());
    m_rig->replay.followPortState(true);
    QVERIFY(!m_rig->replay.sendTextEnabled());
    // A second start while one runs does nothing.
    m_rig->replay.mnuSendText_Click();
    QCOMPARE(m_rig->prompts.fileRequests.size(), 1);
    runToEnd();
    QVERIFY(m_rig->replay.sendTextEnabled());
}

TELVARIN_TEST_MAIN(TestLogReplay)
#include "tst_logreplay.moc"
