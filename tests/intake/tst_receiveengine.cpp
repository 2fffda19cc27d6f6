#include "config/Settings.h"
#include "fakes/FakeRecordDecoder.h"
#include "fakes/FakeSerialPort.h"
#include "intake/ReceiveEngine.h"
#include "intake/RecordProfile.h"
#include "support/TestMain.h"

#include <QSignalSpy>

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

private:
    void deliver(const QString &text) { m_engine->geb_to_learn(text); }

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
    m_profile.Erkennungszeichen = QStringLiteral("12");
    m_profile.Datensatz_Laenge = 15;
    m_port.failOpen = false;
    m_port.sent.clear();
    m_port.events.clear();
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
    QTest::newRow("full selection, last ENQ discarded") << false << kSelection << true << "";
    QTest::newRow("three characters into empty buffer")
        << false << QStringLiteral("1\u00052") << false << QStringLiteral("1\u00052");
    QTest::newRow("three characters after start-up space")
        << true << QStringLiteral("1\u00052") << true << "";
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
    QCOMPARE(m_engine->Asc_Code_Last(), qint16(acked ? 4 : 0));
    QCOMPARE(m_engine->Empf_Puffer(), bufferAfter);
    QCOMPARE(shown.size(), 1);
    QVERIFY(m_decoder.records.isEmpty());
}

void TestReceiveEngine::selectionWhileCollectingIsRecordText()
{
    deliver(kSelection);
    deliver(kSelection);
    QCOMPARE(m_port.sent, QByteArray("\x06"));
    QCOMPARE(m_engine->Empf_Puffer(), kSelection);
}

void TestReceiveEngine::recordCompletesAfterDeliveryLongerThanRecordLength()
{
    deliver(kSelection);
    deliver(QStringLiteral("xx12345"));
    deliver(QStringLiteral("67890abc")); // 15 characters: not yet longer than the record length
    QVERIFY(m_decoder.records.isEmpty());
    deliver(QStringLiteral("defg"));
    QCOMPARE(m_decoder.records, QStringList {QStringLiteral("1234567890abcdefg")});
    QCOMPARE(m_engine->Asc_Code_Last(), qint16(0));
    QCOMPARE(m_engine->Empf_Puffer(), QString());
    QVERIFY(m_engine->Erkennung_gesehen());
    QCOMPARE(m_engine->letzter_Datensatz(), QStringLiteral("1234567890abcdefg"));
    QCOMPARE(m_engine->Datensatz(), QString());
}

void TestReceiveEngine::cutStartsAtRecognitionAndKeepsEighty_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("cut");
    QTest::newRow("shorter than 80 after recognition")
        << QStringLiteral("abc12rest of it!") << QStringLiteral("12rest of it!");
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
    m_decoder.result = {false, false};
    deliver(QStringLiteral("no marker in here"));
    deliver(kSelection);
    deliver(QStringLiteral("still no marker!"));
    QCOMPARE(m_decoder.records.mid(1), (QStringList {QString(), QString()}));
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
    QTest::newRow("processed, second ACK")
        << qint16(1) << true << true << QStringList {ack, ack, "close", "open"} << "";
    QTest::newRow("processed, no second ACK")
        << qint16(0) << true << true << QStringList {ack, "close", "open"} << "";
    QTest::newRow("rejected by decoder") << qint16(1) << false << true << QStringList {ack} << "";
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
    QCOMPARE(m_engine->Datensatz().isEmpty(), processed);
    QCOMPARE(reopenFailed.size(), reopenFailure.isEmpty() ? 0 : 1);
    if (!reopenFailure.isEmpty())
        QCOMPARE(reopenFailed.at(0).at(0).toString(), reopenFailure);
}

void TestReceiveEngine::logTransferNeverAcksAndAlwaysDecodes()
{
    m_engine->setWiedergabe_aktiv(true);
    deliver(kSelection);
    deliver(QStringLiteral("12ab"));
    QVERIFY(m_port.sent.isEmpty());
    QCOMPARE(m_decoder.records.size(), 2);
    QCOMPARE(m_decoder.records.at(1), QStringLiteral("12ab"));
}

void TestReceiveEngine::testButtons()
{
    m_engine->Command1_Click();
    QCOMPARE(m_port.sent, QByteArray("\x06"));
    m_engine->Command2_Click();
    QCOMPARE(m_decoder.records,
        QStringList {QStringLiteral("12341234123412341234123412341234123412341234E")});
}

TELVARIN_TEST_MAIN(TestReceiveEngine)
#include "tst_receiveengine.moc"
