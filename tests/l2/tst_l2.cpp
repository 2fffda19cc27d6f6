#include "l2/CallOutcome.h"
#include "l2/Deadline.h"
#include "l2/DialArguments.h"
#include "l2/EndMarker.h"
#include "l2/MinimalSdp.h"
#include "l2/ReleaseCause.h"
#include "l2/SipSettings.h"
#include "support/TestMain.h"

#include "dialout/CapiInfoText.h"

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <functional>

// The parts of the SIP dialler l2 that need no network: the command line, the SIP settings'
// addresses, the reason texts of SIP outcomes, the session descriptions, the marker file and
// the last-resort deadline.

using Events = std::function<void(CallOutcome &)>;
Q_DECLARE_METATYPE(Events)

class TestL2 : public QObject
{
    Q_OBJECT
private slots:
    void argumentsAreRead_data();
    void argumentsAreRead();

    void causeHasTheTableText_data();
    void causeHasTheTableText();
    void statusMapsAfterRfc3398_data();
    void statusMapsAfterRfc3398();
    void everyStatusReadsAsATableText();
    void reasonHeaderCause_data();
    void reasonHeaderCause();

    void outcomeOfEvents_data();
    void outcomeOfEvents();

    void addresses();

    void offerIsMinimal();
    void answerFollowsTheOffer_data();
    void answerFollowsTheOffer();

    void markerIsWrittenOnce();
    void deadlineRunsUnlessDisarmed();
};

void TestL2::argumentsAreRead_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("seconds");

    QTest::newRow("as the program calls") << "-22|-0123|-45"
                                          << "22"
                                          << "0123" << 45;
    QTest::newRow("MSN 0") << "-0|-12|-45"
                           << "0"
                           << "12" << 45;
    QTest::newRow("negative MSN") << "--5|-12|-3"
                                  << "-5"
                                  << "12" << 3;
    QTest::newRow("international prefix with blanks and brackets") << "-22|- +49 (30) 77-12|-45"
                                                                   << "22"
                                                                   << "+49307712" << 45;
    QTest::newRow("star and hash") << "-22|-*31#12|-45"
                                   << "22"
                                   << "*31#12" << 45;
    QTest::newRow("a plus inside is dropped") << "-22|-12+3|-45"
                                              << "22"
                                              << "123" << 45;
}

void TestL2::argumentsAreRead()
{
    QFETCH(QString, line);
    QFETCH(QString, own);
    QFETCH(QString, number);
    QFETCH(int, seconds);

    QList<QByteArray> words;
    for (const QString &word : line.split(u'|'))
        words << word.toLatin1();
    std::vector<const char *> arguments;
    for (const QByteArray &word : words)
        arguments.push_back(word.constData());
    const auto parsed = DialArguments::parse(arguments);
    QVERIFY(parsed);
    QCOMPARE(QString::fromStdString(parsed->ownNumber), own);
    QCOMPARE(QString::fromStdString(parsed->number), number);
    QCOMPARE(parsed->ringSeconds, seconds);
}

void TestL2::causeHasTheTableText_data()
{
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("text");

    QTest::newRow("16") << 16 << "Normal call clearing";
    QTest::newRow("17") << 17 << "User busy";
    QTest::newRow("19") << 19 << "No answer from user (user alerted)";
    QTest::newRow("127") << 127 << "Interworking, unspecified";
    // Causes without a text read as the unspecified cause of their class.
    QTest::newRow("0") << 0 << "Normal, unspecified";
    QTest::newRow("25, exchange routing error") << 25 << "Normal, unspecified";
    QTest::newRow("35") << 35 << "Resources unavailable, unspecified";
    QTest::newRow("60") << 60 << "Service or option not available, unspecified";
    QTest::newRow("71") << 71 << "Service or option not implemented, unspecified";
    QTest::newRow("90") << 90 << "Invalid message, unspecified";
    QTest::newRow("103") << 103 << "Protocol error, unspecified";
    QTest::newRow("120") << 120 << "Interworking, unspecified";
}

void TestL2::causeHasTheTableText()
{
    QFETCH(int, cause);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(causeText(cause)), text);
}

void TestL2::statusMapsAfterRfc3398_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("cause");

    QTest::newRow("404") << 404 << 1;
    QTest::newRow("480") << 480 << 18;
    QTest::newRow("486") << 486 << 17;
    QTest::newRow("600") << 600 << 17;
    QTest::newRow("603") << 603 << 21;
    QTest::newRow("401") << 401 << 21;
    QTest::newRow("408") << 408 << 102;
    QTest::newRow("484") << 484 << 28;
    QTest::newRow("502") << 502 << 38;
    QTest::newRow("503") << 503 << 41;
    QTest::newRow("302, not listed") << 302 << 127;
    QTest::newRow("499, not listed") << 499 << 127;
}

void TestL2::statusMapsAfterRfc3398()
{
    QFETCH(int, status);
    QFETCH(int, cause);
    QCOMPARE(causeOfStatus(status), cause);
}

// Whatever the far end answers, disconnect.dat gets a text of the reason table.
void TestL2::everyStatusReadsAsATableText()
{
    QStringList tableTexts;
    for (int cause = 1; cause <= 127; ++cause)
        tableTexts << Capi_Info_Text(static_cast<qint16>(0x3480 + cause));
    tableTexts.removeAll(Capi_Info_Text(0));
    for (int status = 300; status <= 699; ++status) {
        const QString text = QString::fromStdString(causeText(causeOfStatus(status)));
        QVERIFY2(tableTexts.contains(text), qPrintable(QString::number(status) + u' ' + text));
    }
    for (int cause = 0; cause <= 127; ++cause)
        QVERIFY(tableTexts.contains(QString::fromStdString(causeText(cause))));
}

void TestL2::reasonHeaderCause_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("expected"); // -1: none

    QTest::newRow("Q.850") << "Q.850"
                           << "17" << 17;
    QTest::newRow("lower case, blanks") << " q.850 "
                                        << " 16 " << 16;
    QTest::newRow("0") << "Q.850"
                       << "0" << 0;
    QTest::newRow("127") << "Q.850"
                         << "127" << 127;
    QTest::newRow("SIP reason") << "SIP"
                                << "200" << -1;
    QTest::newRow("no cause") << "Q.850"
                              << "" << -1;
    QTest::newRow("128") << "Q.850"
                         << "128" << -1;
    QTest::newRow("negative") << "Q.850"
                              << "-1" << -1;
    QTest::newRow("not a number") << "Q.850"
                                  << "1x" << -1;
}

void TestL2::reasonHeaderCause()
{
    QFETCH(QString, protocol);
    QFETCH(QString, cause);
    QFETCH(int, expected);
    const auto found = q850Cause(protocol.toStdString(), cause.toStdString());
    QCOMPARE(found.value_or(-1), expected);
}

void TestL2::outcomeOfEvents_data()
{
    QTest::addColumn<Events>("events");
    QTest::addColumn<QString>("text");

    const QString taken = QStringLiteral("Normal call clearing");
    QTest::newRow("answered") << Events([](CallOutcome &o) {
        o.provisional(180);
        o.answered();
    }) << taken;
    QTest::newRow("answered as the ring time ran out") << Events([](CallOutcome &o) {
        o.provisional(180);
        o.ringTimedOut();
        o.answered();
    }) << taken;
    QTest::newRow("answered, then a transport failure") << Events([](CallOutcome &o) {
        o.answered();
        o.transportFailed();
    }) << taken;
    QTest::newRow("rang out after 180") << Events([](CallOutcome &o) {
        o.provisional(100);
        o.provisional(180);
        o.ringTimedOut();
        o.rejected(487);
    }) << "No answer from user (user alerted)";
    QTest::newRow("rang out after 183") << Events([](CallOutcome &o) {
        o.provisional(183);
        o.ringTimedOut();
    }) << "No answer from user (user alerted)";
    QTest::newRow("rang out after 100 alone") << Events([](CallOutcome &o) {
        o.provisional(100);
        o.ringTimedOut();
    }) << "No user responding";
    QTest::newRow("nothing came back")
        << Events([](CallOutcome &o) { o.ringTimedOut(); }) << "No user responding";
    QTest::newRow("busy") << Events([](CallOutcome &o) { o.rejected(486); }) << "User busy";
    QTest::newRow("busy, Reason cause 34 wins")
        << Events([](CallOutcome &o) { o.rejected(486, 34); }) << "No circuit / channel available";
    QTest::newRow("the first final response counts") << Events([](CallOutcome &o) {
        o.rejected(486);
        o.rejected(503);
        o.transportFailed();
    }) << "User busy";
    QTest::newRow("transport failure")
        << Events([](CallOutcome &o) { o.transportFailed(); }) << "Temporary failure";
}

void TestL2::outcomeOfEvents()
{
    QFETCH(Events, events);
    QFETCH(QString, text);
    CallOutcome outcome;
    events(outcome);
    QCOMPARE(QString::fromStdString(outcome.text()), text);
}

void TestL2::addresses()
{
    SipSettings settings;
    settings.server = "10.0.0.5:5062;transport=tcp";
    QCOMPARE(settings.requestUri("0#12"), std::string("sip:0%2312@10.0.0.5:5062;transport=tcp"));
    QCOMPARE(settings.outboundProxy(), std::string());
    QCOMPARE(settings.fromAddress("22"), std::string("sip:22@10.0.0.5:5062"));
    settings.user = "telvarin";
    QCOMPARE(settings.fromAddress("22"), std::string("sip:telvarin@10.0.0.5:5062"));

    settings.domain = "dect.example";
    QCOMPARE(settings.requestUri("+4930"), std::string("sip:+4930@dect.example"));
    QCOMPARE(settings.outboundProxy(), std::string("sip:10.0.0.5:5062;transport=tcp"));
    QCOMPARE(settings.fromAddress("22"), std::string("sip:telvarin@dect.example"));
    settings.from = "\"Lichtruf\" <sip:lichtruf@dect.example>";
    QCOMPARE(settings.fromAddress("22"), settings.from);

    QVERIFY(!settings.usesTls());
    settings.server = "10.0.0.5;transport=tls";
    QVERIFY(settings.usesTls());
    settings.registrar = "10.0.0.6";
    QCOMPARE(settings.registrarUri(), std::string("sip:10.0.0.6"));
}

void TestL2::offerIsMinimal()
{
    const QString offer = QString::fromStdString(sdpOffer("192.0.2.7"));
    QVERIFY2(offer.contains(QStringLiteral("c=IN IP4 192.0.2.7\r\n")), qPrintable(offer));
    QVERIFY(offer.contains(QStringLiteral("m=audio 9 RTP/AVP 8\r\n")));
    QVERIFY(offer.contains(QStringLiteral("a=rtpmap:8 PCMA/8000\r\n")));
    QVERIFY(offer.endsWith(QStringLiteral("a=sendonly\r\n")));
    QCOMPARE(offer.count(QStringLiteral("m=")), 1);
}

void TestL2::answerFollowsTheOffer_data()
{
    QTest::addColumn<QString>("offer");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("lines"); // the answer's lines from m= on

    const QString head = QStringLiteral("v=0\r\no=h 1 1 IN IP4 10.1.1.1\r\ns=-\r\nc=IN IP4 "
                                        "10.1.1.1\r\nt=0 0\r\n");
    QTest::newRow("PCMA among others")
        << head + "m=audio 4000 RTP/AVP 0 8 101\r\n"
        << "192.0.2.7" << QStringList {"m=audio 9 RTP/AVP 8", "a=rtpmap:8 PCMA/8000", "a=sendonly"};
    QTest::newRow("PCMU only, LF line ends")
        << QString(head + "m=audio 4000 RTP/AVP 0 101\n")
               .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        << "192.0.2.7" << QStringList {"m=audio 9 RTP/AVP 0", "a=rtpmap:0 PCMU/8000", "a=sendonly"};
    QTest::newRow("G.729 only") << head + "m=audio 4000 RTP/AVP 18\r\n"
                                << "192.0.2.7"
                                << QStringList {"m=audio 9 RTP/AVP 18", "a=sendonly"};
    QTest::newRow("far end only sends")
        << head + "m=audio 4000 RTP/AVP 8\r\na=sendonly\r\n"
        << "192.0.2.7" << QStringList {"m=audio 9 RTP/AVP 8", "a=rtpmap:8 PCMA/8000", "a=inactive"};
    QTest::newRow("session-level inactive")
        << head + "a=inactive\r\nm=audio 4000 RTP/AVP 8\r\n"
        << "192.0.2.7" << QStringList {"m=audio 9 RTP/AVP 8", "a=rtpmap:8 PCMA/8000", "a=inactive"};
    QTest::newRow("video refused, second audio refused")
        << head + "m=video 5000 RTP/AVP 96\r\nm=audio 4000 RTP/AVP 8\r\nm=audio 4002 RTP/AVP 0\r\n"
        << "192.0.2.7"
        << QStringList {"m=video 0 RTP/AVP 96", "m=audio 9 RTP/AVP 8", "a=rtpmap:8 PCMA/8000",
               "a=sendonly", "m=audio 0 RTP/AVP 0"};
    QTest::newRow("IPv6") << head + "m=audio 4000 RTP/AVP 8\r\n"
                          << "2001:db8::7"
                          << QStringList {
                                 "m=audio 9 RTP/AVP 8", "a=rtpmap:8 PCMA/8000", "a=sendonly"};
}

void TestL2::answerFollowsTheOffer()
{
    QFETCH(QString, offer);
    QFETCH(QString, address);
    QFETCH(QStringList, lines);

    const QString answer =
        QString::fromStdString(sdpAnswer(offer.toStdString(), address.toStdString()));
    const QString family = address.contains(u':') ? QStringLiteral("IP6") : QStringLiteral("IP4");
    QVERIFY2(answer.startsWith(QStringLiteral("v=0\r\no=- 1 1 IN %1 %2\r\ns=-\r\nc=IN %1 %2\r\nt=0 "
                                              "0\r\n")
                                   .arg(family, address)),
        qPrintable(answer));
    QVERIFY(answer.endsWith(QStringLiteral("\r\n")));
    QStringList media = answer.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    media.erase(media.begin(), media.begin() + 5);
    QCOMPARE(media, lines);
}

void TestL2::markerIsWrittenOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    EndMarker marker(dir.path().toStdString());
    QVERIFY(!marker.written());
    QVERIFY(marker.write("User busy"));
    QVERIFY(!marker.write("Normal call clearing"));
    QVERIFY(marker.written());
    QFile file(dir.filePath(QStringLiteral("disconnect.dat")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\"User busy\"\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {"disconnect.dat"});
}

void TestL2::deadlineRunsUnlessDisarmed()
{
    std::atomic<int> ran = 0;
    {
        const Deadline due(std::chrono::milliseconds(20), [&ran] { ++ran; });
        QTRY_COMPARE_WITH_TIMEOUT(ran.load(), 1, 5000);
    }
    {
        Deadline disarmed(std::chrono::milliseconds(50), [&ran] { ++ran; });
        disarmed.disarm();
        QTest::qWait(150);
    }
    QCOMPARE(ran.load(), 1);
}

TELVARIN_TEST_MAIN(TestL2)

#include "tst_l2.moc"
