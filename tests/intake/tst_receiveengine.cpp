/*
 * Tests ReceiveEngine against fake port, decoder and prompts, feeding text through geb_to_learn
 * one delivery at a time. Outside a record, a delivery is searched for a selection, and an
 * acknowledged selection starts collecting record text. Once the collected text is longer than
 * Datensatz_Laenge, it is cut from the recognition string, kept to at most 80 characters, and
 * handed to the decoder. The decoder's result decides the second ACK, closing and reopening the
 * port, and emptying the current record and the teaching sample. Log playback, the test buttons,
 * the capture copy with its write-failure prompts, and a port-side SelectionWatch that answers
 * selections itself are checked as well.
 */
#include "common/SelectionWatch.h"
#include "config/Settings.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeRecordDecoder.h"
#include "fakes/FakeSerialPort.h"
#include "intake/CaptureFile.h"
#include "intake/ReceiveEngine.h"
#include "intake/RecordProfile.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const QString kSelection = QStringLiteral("\x04\x31\x05\x32\x05"); // EOT "1" ENQ "2" ENQ

} // namespace

class TestReceiveEngine : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void selection_data();
    void selection();
    void selectionWhileCollectingIsRecordText();
    void recordCompletesAfterDeliveryLongerThanRecordLength();
    void cutStartsAtRecognitionAndKeepsEighty_data();
    void cutStartsAtRecognitionAndKeepsEighty();
    void bufferKeepsLastEightyWithoutSelection();
    void secondAckAndReopenFollowDecoder_data();
    void secondAckAndReopenFollowDecoder();
    void logTransferNeverAcksAndAlwaysDecodes();
    void testButtons();
    void captureCopyPerRecord_data();
    void captureCopyPerRecord();
    void captureWriteFailureOffersRetryAndCancel_data();
    void captureWriteFailureOffersRetryAndCancel();
    void sampleFollowsProcessedRecords();
    void teachingSampleComesFromCurrentOrLastRecord_data();
    void teachingSampleComesFromCurrentOrLastRecord();
    void portAnswersEverySelectionOnce_data();
    void portAnswersEverySelectionOnce();

private:
    // One delivery, as if it had arrived from the port in a single read.
    void deliver(const QString &text) { m_engine->geb_to_learn(text); }

    // These persist between tests and are reset in init; tests change settings, profile, port and
    // decoder after the engine is built and expect it to act on the change.
    Settings m_settings;
    RecordProfile m_profile;
    FakeSerialPort m_port;
    FakeRecordDecoder m_decoder;
    std::unique_ptr<ReceiveEngine> m_engine;
};

void TestReceiveEngine::init()
{
    m_settings = Settings();
    m_profile = RecordProfile();
    // Recognition "12" with record length 15: a collected text completes once it has 16 or more
    // characters.
    m_profile.Erkennungszeichen = QStringLiteral("12");
    m_profile.Datensatz_Laenge = 15;
    m_port.failOpen = false;
    m_port.sent.clear();
    m_port.events.clear();
    // Opening the fake records events, so they are cleared again; tests then see only what the
    // engine does to the port.
    m_port.setPortOpen(true);
    m_port.events.clear();
    m_decoder = FakeRecordDecoder();
    m_engine = std::make_unique<ReceiveEngine>(
        ReceiveEngine::Services {m_port, m_profile, m_settings, m_decoder});
}

void TestReceiveEngine::selection_data()
{
    QTest::addColumn<bool>("startUpSpace");
    QTest::addColumn<QString>("delivery");
    QTest::addColumn<bool>("acked");
    QTest::addColumn<QString>("bufferAfter");
    // The ACK goes out, the buffer is emptied and the trailing ENQ is dropped.
    QTest::newRow("full selection, last ENQ discarded") << false << kSelection << true << "";
    // With nothing before the "1", these three characters are not taken as a selection; they stay
    // in the buffer and no ACK is sent.
    QTest::newRow("three characters into empty buffer")
        << false << QStringLiteral("1\u00052") << false << QStringLiteral("1\u00052");
    // resetBuffer leaves a character in front, so the same three characters now make a selection.
    QTest::newRow("three characters after start-up space")
        << true << QStringLiteral("1\u00052") << true << "";
    // The third character may be anything; "x1Z2" has no control characters at all and is still
    // acknowledged.
    QTest::newRow("any middle character") << false << QStringLiteral("x1Z2") << true << "";
    QTest::newRow("rest of delivery discarded")
        << false << QStringLiteral("x1\u00052abc") << true << "";
}

void TestReceiveEngine::selection()
{
    QFETCH(bool, startUpSpace);
    QFETCH(QString, delivery);
    QFETCH(bool, acked);
    QFETCH(QString, bufferAfter);
    if (startUpSpace)
        m_engine->resetBuffer();
    QSignalSpy shown(m_engine.get(), &ReceiveEngine::bufferShown);
    deliver(delivery);
    QCOMPARE(m_port.sent, acked ? QByteArray("\x06") : QByteArray());
    // After an ACK Asc_Code_Last is 4, even for "x1Z2", which holds no character with code 4.
    QCOMPARE(m_engine->Asc_Code_Last(), qint16(acked ? 4 : 0));
    QCOMPARE(m_engine->Empf_Puffer(), bufferAfter);
    // bufferShown is emitted once per delivery, whether it was a selection or not.
    QCOMPARE(shown.size(), 1);
    QVERIFY(m_decoder.records.isEmpty());
    QCOMPARE(m_engine->selections(), quint64(acked ? 1 : 0));
    QCOMPARE(m_engine->records(), quint64(0));
}

void TestReceiveEngine::selectionWhileCollectingIsRecordText()
{
    deliver(kSelection);
    // While collecting, a second selection is record text: it is not acknowledged and, at five
    // characters, is not long enough to complete.
    deliver(kSelection);
    QCOMPARE(m_port.sent, QByteArray("\x06"));
    QCOMPARE(m_engine->Empf_Puffer(), kSelection);
}

void TestReceiveEngine::recordCompletesAfterDeliveryLongerThanRecordLength()
{
    deliver(kSelection);
    deliver(QStringLiteral("xx12345"));
    // 7 + 8 = 15 characters, which equals the record length and so is not longer.
    deliver(QStringLiteral("67890abc")); // 15 characters: not yet longer than the record length
    QVERIFY(m_decoder.records.isEmpty());
    QCOMPARE(m_engine->records(), quint64(0));
    // 19 characters now; the cut starts at the first "12", so the leading "xx" is dropped.
    deliver(QStringLiteral("defg"));
    QCOMPARE(m_decoder.records, QStringList {QStringLiteral("1234567890abcdefg")});
    QCOMPARE(m_engine->selections(), quint64(1));
    QCOMPARE(m_engine->records(), quint64(1));
    QCOMPARE(m_engine->Asc_Code_Last(), qint16(0));
    QCOMPARE(m_engine->Empf_Puffer(), QString());
    QVERIFY(m_engine->Erkennung_gesehen());
    QCOMPARE(m_engine->letzter_Datensatz(), QStringLiteral("1234567890abcdefg"));
    // The default decoder result processes the record, which empties Datensatz while
    // letzter_Datensatz keeps it.
    QCOMPARE(m_engine->Datensatz(), QString());
}

void TestReceiveEngine::cutStartsAtRecognitionAndKeepsEighty_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("cut");
    QTest::newRow("shorter than 80 after recognition")
        << QStringLiteral("abc12rest of it!") << QStringLiteral("12rest of it!");
    // 104 characters in one delivery; from "12" on only 80 are kept, "12" and 78 x.
    QTest::newRow("at most 80") << QStringLiteral("--12") + QString(100, u'x')
                                << QStringLiteral("12") + QString(78, u'x');
    QTest::newRow("first occurrence")
        << QStringLiteral("a12b12cdefghijklmnop") << QStringLiteral("12b12cdefghijklmnop");
}

void TestReceiveEngine::cutStartsAtRecognitionAndKeepsEighty()
{
    QFETCH(QString, record);
    QFETCH(QString, cut);
    deliver(kSelection);
    deliver(record);
    QCOMPARE(m_decoder.records, QStringList {cut});
}

void TestReceiveEngine::bufferKeepsLastEightyWithoutSelection()
{
    // Without a selection nothing is collected: the buffer keeps only its last 80 characters,
    // nothing is decoded and no ACK goes out.
    deliver(QStringLiteral("12") + QString(200, u'a'));
    deliver(QString(10, u'b'));
    QCOMPARE(m_engine->Empf_Puffer().size(), 80);
    QVERIFY(m_engine->Empf_Puffer().endsWith(QString(10, u'b')));
    QVERIFY(m_decoder.records.isEmpty());
    QVERIFY(m_port.sent.isEmpty());

    // Without the recognition string the previous record text is handed on again.
    deliver(kSelection);
    deliver(QStringLiteral("12first record.."));
    deliver(kSelection);
    // Rejects the next records. The first record was processed, so Datensatz is empty; each record
    // without "12" hands on that empty text, and rejecting it leaves it empty.
    m_decoder.result = {false, false};
    deliver(QStringLiteral("no marker in here"));
    deliver(kSelection);
    deliver(QStringLiteral("still no marker!"));
    QCOMPARE(m_decoder.records.mid(1), (QStringList {QString(), QString()}));
    // Cleared by the last record, which held no recognition string.
    QVERIFY(!m_engine->Erkennung_gesehen());
}

// Each row: LL_Quittung, whether the decoder ran the record through, whether the port opens
// again, what the engine did with the port, and the reopening failure it reported ("" none).
void TestReceiveEngine::secondAckAndReopenFollowDecoder_data()
{
    QTest::addColumn<qint16>("quittung");
    QTest::addColumn<bool>("processed");
    QTest::addColumn<bool>("reopens");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("reopenFailure");
    const QString ack = QStringLiteral("send 06");
    // Two ACKs, one for the selection and one for the processed record, then the port is closed
    // and opened.
    QTest::newRow("processed, second ACK")
        << qint16(1) << true << true << QStringList {ack, ack, "close", "open"} << "";
    QTest::newRow("processed, no second ACK")
        << qint16(0) << true << true << QStringList {ack, "close", "open"} << "";
    // A rejected record leaves the port alone; only the selection's ACK appears.
    QTest::newRow("rejected by decoder") << qint16(1) << false << true << QStringList {ack} << "";
    // failOpen is set after the selection, so only the reopening after the record fails.
    QTest::newRow("processed, the port does not open again")
        << qint16(0) << true << false << QStringList {ack, "close"} << "Port fehlt";
}

void TestReceiveEngine::secondAckAndReopenFollowDecoder()
{
    QFETCH(qint16, quittung);
    QFETCH(bool, processed);
    QFETCH(bool, reopens);
    QFETCH(QStringList, events);
    QFETCH(QString, reopenFailure);
    m_settings.LL_Quittung = quittung;
    m_decoder.result.Satz_verarbeitet = processed;
    QSignalSpy reopenFailed(m_engine.get(), &ReceiveEngine::reopenFailed);
    deliver(kSelection);
    m_port.failOpen = !reopens;
    deliver(QStringLiteral("12  0123 Bad 4711"));
    QCOMPARE(m_port.events, events);
    QCOMPARE(m_engine->Satz_verarbeitet(), processed);
    // Datensatz is emptied only when the decoder processed the record.
    QCOMPARE(m_engine->Datensatz().isEmpty(), processed);
    QCOMPARE(reopenFailed.size(), reopenFailure.isEmpty() ? 0 : 1);
    if (!reopenFailure.isEmpty())
        QCOMPARE(reopenFailed.at(0).at(0).toString(), reopenFailure);
}

void TestReceiveEngine::logTransferNeverAcksAndAlwaysDecodes()
{
    // During playback both deliveries, the selection text included, go to the decoder as they are,
    // "12ab" in spite of being shorter than the record length.
    m_engine->setWiedergabe_aktiv(true);
    deliver(kSelection);
    deliver(QStringLiteral("12ab"));
    QVERIFY(m_port.sent.isEmpty());
    QCOMPARE(m_decoder.records.size(), 2);
    QCOMPARE(m_decoder.records.at(1), QStringLiteral("12ab"));
    // Nothing of it came from the nurse-call system.
    QCOMPARE(m_engine->selections(), quint64(0));
    QCOMPARE(m_engine->records(), quint64(0));
}

void TestReceiveEngine::testButtons()
{
    // Command1 sends a single ACK; Command2 hands a fixed test record straight to the decoder.
    m_engine->Command1_Click();
    QCOMPARE(m_port.sent, QByteArray("\x06"));
    m_engine->Command2_Click();
    QCOMPARE(m_decoder.records,
        QStringList {QStringLiteral("12341234123412341234123412341234123412341234E")});
}

// Each row: the recognition string, the deliveries after a selection, what the capture file
// holds afterwards and the record the decoder got. A transmission is copied once, when it
// completes, as it stood in the buffer; a leading LF is written as a space and the cut sees the
// space as well.
void TestReceiveEngine::captureCopyPerRecord_data()
{
    QTest::addColumn<QString>("recognition");
    QTest::addColumn<QStringList>("deliveries");
    QTest::addColumn<QByteArray>("captured");
    QTest::addColumn<QString>("record");
    QTest::newRow("record in pieces, copied once")
        << "12" << QStringList {"xx12345", "67890abcdefg"} << QByteArray("xx1234567890abcdefg")
        << "1234567890abcdefg";
    QTest::newRow("leading LF becomes a space")
        << "12" << QStringList {"\n12345678901234\r"} << QByteArray(" 12345678901234\r")
        << "12345678901234\r";
    QTest::newRow("leading LF seen by the cut")
        << " 1" << QStringList {"\n1234567890123456"} << QByteArray(" 1234567890123456")
        << " 1234567890123456";
    QTest::newRow("8-bit characters as bytes")
        << "12" << QStringList {QStringLiteral("12 Zimmer \u00e4\u00f6\u00fc 4711")}
        << QByteArray("12 Zimmer \xe4\xf6\xfc 4711") << "12 Zimmer \u00e4\u00f6\u00fc 4711";
}

void TestReceiveEngine::captureCopyPerRecord()
{
    QFETCH(QString, recognition);
    QFETCH(QStringList, deliveries);
    QFETCH(QByteArray, captured);
    QFETCH(QString, record);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logfile"));
    FakePrompts prompts;
    CaptureFile capture(prompts);
    // Success is expected here as a false result from open.
    QVERIFY(!capture.open(path));
    m_engine->setCaptureFile(&capture);
    m_profile.Erkennungszeichen = recognition;
    deliver(kSelection);
    for (const QString &delivery : deliveries)
        deliver(delivery);
    capture.close();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), captured);
    QCOMPARE(m_decoder.records, QStringList {record});
    QVERIFY(prompts.messages.isEmpty());
}

// A write that fails (a full disk) asks Retry or Cancel with the error text and the critical
// icon: Retry writes again, Cancel closes the capture file; the record is decoded either way.
void TestReceiveEngine::captureWriteFailureOffersRetryAndCancel_data()
{
    QTest::addColumn<QList<OperatorPrompts::Button>>("answers");
    QTest::addColumn<int>("prompts");
    using B = OperatorPrompts::Button;
    QTest::newRow("cancel at once") << QList<B> {B::Cancel} << 1;
    QTest::newRow("retry twice, then cancel") << QList<B> {B::Retry, B::Retry, B::Cancel} << 3;
}

void TestReceiveEngine::captureWriteFailureOffersRetryAndCancel()
{
    QFETCH(QList<OperatorPrompts::Button>, answers);
    QFETCH(int, prompts);
    FakePrompts operatorPrompts;
    for (const auto answer : answers)
        operatorPrompts.buttonAnswers.enqueue(answer);
    CaptureFile capture(operatorPrompts);
    // /dev/full opens normally, but every write to it fails with no space left.
    QVERIFY(!capture.open(QStringLiteral("/dev/full")));
    QSignalSpy openChanged(&capture, &CaptureFile::openChanged);
    m_engine->setCaptureFile(&capture);
    deliver(kSelection);
    deliver(QStringLiteral("12  0123 Bad 4711"));
    QCOMPARE(operatorPrompts.messages.size(), prompts);
    QVERIFY(!operatorPrompts.messages.first().isEmpty());
    QCOMPARE(operatorPrompts.icons.first(), OperatorPrompts::Icon::Critical);
    QVERIFY(!capture.isOpen());
    // Cancel closes the capture file once, after any number of Retry answers.
    QCOMPARE(openChanged.size(), 1);
    QCOMPARE(m_decoder.records, QStringList {QStringLiteral("12  0123 Bad 4711")});

    // The next record goes on without a capture file and without a prompt.
    deliver(kSelection);
    deliver(QStringLiteral("12  0124 Bad 4711"));
    QCOMPARE(operatorPrompts.messages.size(), prompts);
}

// The sample of the teaching dialog is emptied after a record the decoder ran through, not
// after a rejected one; a log transfer empties it with the buffer and the current record.
void TestReceiveEngine::sampleFollowsProcessedRecords()
{
    m_engine->setLern_Satz(QStringLiteral("12 sample"));
    // The decoder rejects the next record, so sample and current record remain.
    m_decoder.result = {false, false};
    deliver(kSelection);
    deliver(QStringLiteral("12  0123 Bad 4711"));
    QCOMPARE(m_engine->Lern_Satz(), QStringLiteral("12 sample"));
    QCOMPARE(m_engine->Datensatz(), QStringLiteral("12  0123 Bad 4711"));

    m_decoder.result = {true, false};
    deliver(kSelection);
    deliver(QStringLiteral("12  0124 Bad 4711"));
    QCOMPARE(m_engine->Lern_Satz(), QString());
    QCOMPARE(m_engine->Datensatz(), QString());

    m_engine->setLern_Satz(QStringLiteral("12 sample"));
    // Without a selection this text only sits in the buffer.
    deliver(QStringLiteral("12 partial"));
    m_engine->clearReceiveState();
    QCOMPARE(m_engine->Empf_Puffer(), QString());
    QCOMPARE(m_engine->Datensatz(), QString());
    QCOMPARE(m_engine->Lern_Satz(), QString());
}

// Before the teaching dialog opens: a current record becomes the last one; without one, the
// last record becomes current again.
void TestReceiveEngine::teachingSampleComesFromCurrentOrLastRecord_data()
{
    QTest::addColumn<bool>("rejectSecond");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("last");
    QTest::newRow("current record kept") << true << "12  0124 Bad 4711"
                                         << "12  0124 Bad 4711";
    QTest::newRow("last record made current") << false << "12  0124 Bad 4711"
                                              << "12  0124 Bad 4711";
}

void TestReceiveEngine::teachingSampleComesFromCurrentOrLastRecord()
{
    QFETCH(bool, rejectSecond);
    QFETCH(QString, current);
    QFETCH(QString, last);
    // The first record is processed and becomes letzter_Datensatz.
    deliver(kSelection);
    deliver(QStringLiteral("12  0123 Bad 4711"));
    m_decoder.result = {!rejectSecond, false};
    deliver(kSelection);
    deliver(QStringLiteral("12  0124 Bad 4711"));
    // A rejected second record stays current; a processed one leaves Datensatz empty and only
    // letzter_Datensatz holds it. Either way prepareSample leaves the second record in both.
    QCOMPARE(m_engine->Datensatz().isEmpty(), !rejectSecond);
    m_engine->prepareSample();
    QCOMPARE(m_engine->Datensatz(), current);
    QCOMPARE(m_engine->letzter_Datensatz(), last);
}

TELVARIN_TEST_MAIN(TestReceiveEngine)
#include "tst_receiveengine.moc"

// A port that answers selections where it reads the line, as it is told by the engine: every
// selection is answered once, by the port, whatever the pieces the bytes arrive in; the
// engine's state is the same as when it answers them itself.
void TestReceiveEngine::portAnswersEverySelectionOnce_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<qsizetype>("piece");
    QTest::addColumn<bool>("processed");
    const QByteArray selection("\x04\x31\x05\x32");
    const QByteArray record("12  0123 Bad 4711");
    // Two selection-record pairs, then the bare selection "x1y2" and a record; each selection has
    // no trailing ENQ.
    const QByteArray calls = selection + record + selection + record + "x1y2" + record;
    // These piece sizes split selections and records at different points.
    for (const qsizetype piece : {1, 2, 3, 5, 7})
        QTest::addRow("two calls and a bare selection, pieces of %lld", qlonglong(piece))
            << calls << piece << true;
    // With rejected records the port is never closed and reopened between calls.
    QTest::newRow("records rejected, the port not reopened") << calls << qsizetype(1) << false;
}

void TestReceiveEngine::portAnswersEverySelectionOnce()
{
    QFETCH(QByteArray, stream);
    QFETCH(qsizetype, piece);
    QFETCH(bool, processed);
    m_decoder.result.Satz_verarbeitet = processed;
    int answeredByPort = 0;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        // What the port's watch makes of the piece, as the engine last told it.
        SelectionWatch watch;
        watch.arm(m_port.watchedBuffer, m_port.watching);
        QByteArray bytes = stream.mid(at, piece);
        // A returned value means the watch answered a selection; it gives the count of bytes to
        // keep, and the rest of the piece is dropped as the engine itself would drop it.
        const auto answered = watch.feed(bytes);
        if (answered) {
            ++answeredByPort;
            bytes.truncate(*answered);
        }
        // fromLatin1 maps each byte to one character; the flag tells the engine the port already
        // answered, so it must not send an ACK.
        m_engine->geb_to_learn(QString::fromLatin1(bytes), answered.has_value());
    }
    QCOMPARE(m_port.sent, QByteArray());
    // Every selection answered by the port is counted by the engine exactly once.
    QCOMPARE(quint64(answeredByPort), m_engine->selections());
    QVERIFY(m_engine->selections() > 0);
}
