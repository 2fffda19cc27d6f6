/*
 * Tests the dialler's helpers directly. It covers the command-line parser, the mapping of SIP
 * statuses and Reason headers to Q.850 causes and their texts, and CallOutcome, which folds a
 * sequence of call events into one final text. It also covers SIP URI building and redirect
 * checks, settings and log filtering, SDP offers and answers, and the end marker and deadline.
 * Most slots are data driven: each _data slot fills a table whose rows QFETCH hands to the test
 * slot, one run per row. Events rows carry a lambda, so each row replays its own order of calls on
 * a fresh CallOutcome.
 */
#include "l2/CallOutcome.h"
#include "l2/Deadline.h"
#include "l2/DialArguments.h"
#include "l2/EndMarker.h"
#include "l2/IniSection.h"
#include "l2/MinimalSdp.h"
#include "l2/ReleaseCause.h"
#include "l2/SipSettings.h"
#include "l2/SofiaLog.h"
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
// Registers the std::function type with Qt's meta-type system, which QTest::addColumn and QFETCH
// need to store an Events value in a row.
Q_DECLARE_METATYPE(Events)

class TestL2 : public QObject
{
    Q_OBJECT
private slots:
    void argumentsAreRead_data();
    void argumentsAreRead();
    void argumentsAreRefused_data();
    void argumentsAreRefused();

    void causeHasTheTableText_data();
    void causeHasTheTableText();
    void statusMapsAfterRfc3398_data();
    void statusMapsAfterRfc3398();
    void everyStatusReadsAsATableText();
    void reasonHeaderCause_data();
    void reasonHeaderCause();
    void rejectionCause_data();
    void rejectionCause();
    void noFailureReadsAsTaken();

    void outcomeOfEvents_data();
    void outcomeOfEvents();

    void addresses();
    void redirectsStayInTheDomain_data();
    void redirectsStayInTheDomain();
    void settingsValuesAreWholeTexts_data();
    void settingsValuesAreWholeTexts();
    void logWithholdsSecrets_data();
    void logWithholdsSecrets();
    void logIsBounded();

    void offerIsMinimal();
    void answerFollowsTheOffer_data();
    void answerFollowsTheOffer();

    void markerIsWrittenOnce();
    void markerHoldsTheCallIdentity();
    void markerThatCannotBeWrittenSaysWhy();
    void attemptEndsInsideTheProgramsWindow();
    void deadlineRunsUnlessDisarmed();
};

void TestL2::argumentsAreRead_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<qint64>("callId"); // 0: none

    // The vector holds no program name: the words are the own number, the number to dial and the
    // ring seconds. parse strips one leading dash from each word, so "--5" yields own number -5.
    QTest::newRow("as the program calls") << "-22|-0123|-45"
                                          << "22"
                                          << "0123" << 45 << qint64(0);
    QTest::newRow("with a call identity") << "-22|-0123|-45|-id7"
                                          << "22"
                                          << "0123" << 45 << qint64(7);
    QTest::newRow("largest call identity") << "-22|-0123|-45|-id9223372036854775807"
                                           << "22"
                                           << "0123" << 45 << qint64(9223372036854775807);
    QTest::newRow("MSN 0") << "-0|-12|-45"
                           << "0"
                           << "12" << 45 << qint64(0);
    QTest::newRow("negative MSN") << "--5|-12|-3"
                                  << "-5"
                                  << "12" << 3 << qint64(0);
    // Blanks, brackets and dashes are dropped from the number. A plus is kept only at the front,
    // so 12+3 becomes 123 while +49 stays.
    QTest::newRow("international prefix with blanks and brackets")
        << "-22|- +49 (30) 77-12|-45"
        << "22"
        << "+49307712" << 45 << qint64(0);
    QTest::newRow("star and hash") << "-22|-*31#12|-45"
                                   << "22"
                                   << "*31#12" << 45 << qint64(0);
    QTest::newRow("a plus inside is dropped") << "-22|-12+3|-45"
                                              << "22"
                                              << "123" << 45 << qint64(0);
}

void TestL2::argumentsAreRead()
{
    QFETCH(QString, line);
    QFETCH(QString, own);
    QFETCH(QString, number);
    QFETCH(int, seconds);
    QFETCH(qint64, callId);

    // The words are kept in a list so the pointers handed to parse stay valid while it runs.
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
    QCOMPARE(parsed->callId.value_or(0), callId);
}

void TestL2::argumentsAreRefused_data()
{
    QTest::addColumn<QString>("line");

    // An identity must be a positive decimal with no sign and no leading zero that fits a qint64,
    // 9223372036854775807 at most. Only a fourth word starting with -id is accepted, and there may
    // be no fifth word.
    QTest::newRow("identity 0") << "-22|-0123|-45|-id0";
    QTest::newRow("identity without digits") << "-22|-0123|-45|-id";
    QTest::newRow("negative identity") << "-22|-0123|-45|-id-5";
    QTest::newRow("identity with a sign") << "-22|-0123|-45|-id+5";
    QTest::newRow("identity with a leading zero") << "-22|-0123|-45|-id07";
    QTest::newRow("identity past 2^63-1") << "-22|-0123|-45|-id9223372036854775808";
    QTest::newRow("identity with a letter") << "-22|-0123|-45|-id5x";
    QTest::newRow("fourth argument not an identity") << "-22|-0123|-45|-7";
    QTest::newRow("five arguments") << "-22|-0123|-45|-id7|-id8";
}

void TestL2::argumentsAreRefused()
{
    QFETCH(QString, line);
    QList<QByteArray> words;
    for (const QString &word : line.split(u'|'))
        words << word.toLatin1();
    std::vector<const char *> arguments;
    for (const QByteArray &word : words)
        arguments.push_back(word.constData());
    QVERIFY(!DialArguments::parse(arguments));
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
    // 25 falls in the block 16 to 31, so it reads as the unspecified normal cause; likewise 35
    // lies in 32 to 47 and 120 in 112 to 127.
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

    // Each listed status maps to one cause; 302 and 499 have no entry and read as 127,
    // interworking.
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
    // Every entry equal to the text for code 0 is removed, so a cause text only passes when it
    // matches an entry distinct from that one.
    tableTexts.removeAll(Capi_Info_Text(0));
    // All 400 statuses from 300 to 699 are mapped, listed or not, and then every cause from 0 to
    // 127 is checked on its own.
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

    // The protocol is matched regardless of case, and blanks around both fields are ignored. Only
    // a plain decimal from 0 to 127 under Q.850 gives a cause.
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

// Rows: the status of a final response that did not answer the call, the Q.850 cause of its
// Reason header (-1: none), the text it reads as.
void TestL2::rejectionCause_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("reasonCause");
    QTest::addColumn<QString>("text");

    // A Reason cause of 16 does not override the status, so each status reads as its own mapped
    // cause, and 487 gives interworking. Other Reason causes win: 486 with 34 reads as no channel,
    // and 603 with 31 as normal unspecified.
    QTest::newRow("480, cause 16") << 480 << 16 << "No user responding";
    QTest::newRow("486, cause 16") << 486 << 16 << "User busy";
    QTest::newRow("487, cause 16") << 487 << 16 << "Interworking, unspecified";
    QTest::newRow("603, cause 16") << 603 << 16 << "Call rejected";
    QTest::newRow("408, cause 16") << 408 << 16 << "Recovery on timer expiry";
    QTest::newRow("404, cause 16") << 404 << 16 << "Unallocated (unassigned) number";
    QTest::newRow("503, cause 16") << 503 << 16 << "Temporary failure";
    QTest::newRow("486 without a Reason") << 486 << -1 << "User busy";
    QTest::newRow("486, cause 34 refines it") << 486 << 34 << "No circuit / channel available";
    QTest::newRow("480, cause 19 refines it") << 480 << 19 << "No answer from user (user alerted)";
    QTest::newRow("603, cause 31") << 603 << 31 << "Normal, unspecified";
}

void TestL2::rejectionCause()
{
    QFETCH(int, status);
    QFETCH(int, reasonCause);
    QFETCH(QString, text);
    // -1 in the row stands for a response without a Reason header.
    const auto cause = reasonCause < 0 ? std::nullopt : std::optional<int>(reasonCause);
    QCOMPARE(QString::fromStdString(causeText(causeOfRejection(status, cause))), text);
    // The same text must come from CallOutcome after a 180, so ringing alone does not change how a
    // rejection reads.
    CallOutcome outcome;
    outcome.provisional(180);
    outcome.rejected(status, cause);
    QCOMPARE(QString::fromStdString(outcome.text()), text);
}

// Whatever a failure's status and Reason, it never reads as the taken call.
void TestL2::noFailureReadsAsTaken()
{
    // causeText(16) is the text an answered call reads as.
    const std::string taken = causeText(16);
    for (int status = 300; status <= 699; ++status) {
        // Every failure status is paired with no Reason and with each Reason cause from 0 to 127,
        // 400 times 129 combinations, 16 itself included.
        for (int cause = -1; cause <= 127; ++cause) {
            const auto reason = cause < 0 ? std::nullopt : std::optional<int>(cause);
            QVERIFY2(causeText(causeOfRejection(status, reason)) != taken,
                qPrintable(QString::number(status) + u' ' + QString::number(cause)));
        }
    }
}

void TestL2::outcomeOfEvents_data()
{
    QTest::addColumn<Events>("events");
    QTest::addColumn<QString>("text");

    // An answer wins even after the ring time ran out, and a later transport failure does not undo
    // it.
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
    // A ring timeout after a 180 or 183 reads as cause 19, no answer. After only a 100, or after
    // nothing, it reads as no user responding. A 487 that follows the timeout does not replace
    // that text.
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
    // Only the first final response sets the text; later responses and transport failures are
    // ignored. A transport failure with nothing before it reads as a temporary failure.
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
    // A fresh outcome for each row, so the events of one row cannot affect another.
    CallOutcome outcome;
    events(outcome);
    QCOMPARE(QString::fromStdString(outcome.text()), text);
}

void TestL2::addresses()
{
    // With a server but no domain, the request goes straight to the server with its parameters and
    // there is no outbound proxy; # in the number is percent-encoded as %23. The From address
    // keeps host and port but drops the transport parameter, and a set user replaces the own
    // number.
    SipSettings settings;
    settings.server = "10.0.0.5:5062;transport=tcp";
    QCOMPARE(settings.requestUri("0#12"), std::string("sip:0%2312@10.0.0.5:5062;transport=tcp"));
    QCOMPARE(settings.outboundProxy(), std::string());
    QCOMPARE(settings.fromAddress("22"), std::string("sip:22@10.0.0.5:5062"));
    settings.user = "telvarin";
    QCOMPARE(settings.fromAddress("22"), std::string("sip:telvarin@10.0.0.5:5062"));

    // Once a domain is set, it replaces the server in the request and From URIs. The server,
    // parameters and all, then becomes the outbound proxy. An explicit from is used word for word.
    settings.domain = "dect.example";
    QCOMPARE(settings.requestUri("+4930"), std::string("sip:+4930@dect.example"));
    QCOMPARE(settings.outboundProxy(), std::string("sip:10.0.0.5:5062;transport=tcp"));
    QCOMPARE(settings.fromAddress("22"), std::string("sip:telvarin@dect.example"));
    settings.from = "\"Lichtruf\" <sip:lichtruf@dect.example>";
    QCOMPARE(settings.fromAddress("22"), settings.from);

    // TLS is read from the server's transport parameter; registrarUri prefixes sip: to the
    // registrar as given.
    QVERIFY(!settings.usesTls());
    settings.server = "10.0.0.5;transport=tls";
    QVERIFY(settings.usesTls());
    settings.registrar = "10.0.0.6";
    QCOMPARE(settings.registrarUri(), std::string("sip:10.0.0.6"));

    // The transport belongs to the request URI, never to the To header; TLS asks for sips:.
    settings = SipSettings {};
    settings.server = "pbx.local:5062;transport=tcp";
    QCOMPARE(settings.toAddress("12"), std::string("<sip:12@pbx.local:5062>"));
    // Given a resolved address, outboundProxy builds the URI from that address and the server's
    // transport, here even with no domain.
    QCOMPARE(
        settings.outboundProxy("10.1.1.1:5062"), std::string("sip:10.1.1.1:5062;transport=tcp"));
    // With TLS, the request and To URIs use sips:, and the transport parameter is left out of
    // both.
    settings.server = "pbx.local:5061;transport=tls";
    QCOMPARE(settings.requestUri("12"), std::string("sips:12@pbx.local:5061"));
    QCOMPARE(settings.toAddress("12"), std::string("<sips:12@pbx.local:5061>"));
    settings.registrar = "reg.local:5070;transport=tcp";
    // registrarUri given an address keeps the registrar's own transport, not the server's.
    QCOMPARE(
        settings.registrarUri("10.1.1.2:5070"), std::string("sip:10.1.1.2:5070;transport=tcp"));
}

void TestL2::redirectsStayInTheDomain_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("followed");

    // With a domain, a redirect is followed only to that exact host, in any case and at any port,
    // and subdomains are refused. Without a domain, host and port must both match the server, with
    // an absent port counting as 5060.
    QTest::newRow("the domain") << "10.0.0.5"
                                << "dect.example"
                                << "dect.example"
                                << "" << true;
    QTest::newRow("the domain, other case, a port") << "10.0.0.5"
                                                    << "dect.example"
                                                    << "DECT.Example"
                                                    << "5070" << true;
    QTest::newRow("another host") << "10.0.0.5"
                                  << "dect.example"
                                  << "evil.example"
                                  << "" << false;
    QTest::newRow("a subdomain") << "10.0.0.5"
                                 << "dect.example"
                                 << "x.dect.example"
                                 << "" << false;
    QTest::newRow("the server, no domain") << "10.0.0.5:5062;transport=tcp"
                                           << ""
                                           << "10.0.0.5"
                                           << "5062" << true;
    QTest::newRow("the server's host at another port, no domain") << "10.0.0.5:5062"
                                                                  << ""
                                                                  << "10.0.0.5"
                                                                  << "5070" << false;
    QTest::newRow("the server at its default port, no domain") << "10.0.0.5"
                                                               << ""
                                                               << "10.0.0.5"
                                                               << "5060" << true;
    QTest::newRow("another address, no domain") << "10.0.0.5:5062"
                                                << ""
                                                << "10.0.0.6"
                                                << "5062" << false;
    // An IPv6 server is matched in its bracketed form.
    QTest::newRow("IPv6 server, no domain") << "[2001:db8::5]:5062"
                                            << ""
                                            << "[2001:db8::5]"
                                            << "5062" << true;
}

void TestL2::redirectsStayInTheDomain()
{
    QFETCH(QString, server);
    QFETCH(QString, domain);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(bool, followed);
    SipSettings settings;
    settings.server = server.toStdString();
    settings.domain = domain.toStdString();
    QCOMPARE(settings.mayRedirectTo(host.toStdString(), port.toStdString()), followed);
}

// Rows: the text of a [SIP] value line; the value read (or, for an unreadable one, "!" and
// part of why).
void TestL2::settingsValuesAreWholeTexts_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("value");

    // The value is all of the line after the first equals sign, with surrounding blanks trimmed.
    // Commas, semicolons and further equals signs stay part of it.
    QTest::newRow("plain") << QByteArray("Password=geheim") << QByteArray("geheim");
    QTest::newRow("comma") << QByteArray("Password=Ru5e,geheim") << QByteArray("Ru5e,geheim");
    QTest::newRow("comma and blank")
        << QByteArray("Password=Ru5e, geheim") << QByteArray("Ru5e, geheim");
    QTest::newRow("semicolon") << QByteArray("Password=Ru5e;geheim") << QByteArray("Ru5e;geheim");
    QTest::newRow("blanks around") << QByteArray("Password =  a b  ") << QByteArray("a b");
    QTest::newRow("equals sign") << QByteArray("Password=a=b") << QByteArray("a=b");
    // A quoted value is unescaped and keeps its inner blanks. A malformed quote puts the key among
    // the unreadable entries with a reason, not among the values.
    QTest::newRow("quoted, as QSettings writes it")
        << QByteArray("Password=\"Ru5e,geheim\"") << QByteArray("Ru5e,geheim");
    QTest::newRow("quoted with escapes")
        << QByteArray("Password=\"a\\\"b\\\\c\"") << QByteArray("a\"b\\c");
    QTest::newRow("quoted, blanks kept") << QByteArray("Password=\" x \"") << QByteArray(" x ");
    QTest::newRow("quoted \\x") << QByteArray("Password=\"\\x41b\"") << QByteArray("Ab");
    QTest::newRow("unclosed quote")
        << QByteArray("Password=\"abc") << QByteArray("!no closing quote");
    QTest::newRow("text after the quote")
        << QByteArray("Password=\"a\",\"b\"") << QByteArray("!after the closing quote");
    QTest::newRow("unknown escape")
        << QByteArray("Password=\"a\\qb\"") << QByteArray("!unknown escape");
    // The carriage return of a CR LF file is not part of the value.
    QTest::newRow("CR LF line end") << QByteArray("Password=abc\r") << QByteArray("abc");
}

void TestL2::settingsValuesAreWholeTexts()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, value);
    // Password also appears in [General] and [Other], and a comment line comes before [SIP], so
    // reading the wrong value shows up as a mismatch.
    const QByteArray file = "[General]\nPassword=other\n; a comment\n[SIP]\nUser=telvarin\n" + line
                            + "\n[Other]\nPassword=x\n";
    const IniSection section = IniSection::parse(file.toStdString(), "SIP");
    QCOMPARE(QString::fromStdString(section.values.at("User")), QStringLiteral("telvarin"));
    // A leading ! in the expected value means the entry must be unreadable, with a reason
    // containing the rest of that text.
    if (value.startsWith('!')) {
        QVERIFY(!section.values.contains("Password"));
        QVERIFY2(
            QByteArray::fromStdString(section.unreadable.at("Password")).contains(value.mid(1)),
            section.unreadable.at("Password").c_str());
        return;
    }
    QVERIFY(section.unreadable.empty());
    QCOMPARE(QByteArray::fromStdString(section.values.at("Password")), value);
}

// Rows: the pieces sofia-sip logs, one after another; what reaches standard error.
void TestL2::logWithholdsSecrets_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("shown");

    // Each secret given to the filter is replaced by (withheld). Authorization and
    // Proxy-Authorization headers lose their whole value up to the line end, whatever the case of
    // the header name.
    QTest::newRow("password in a line") << QStringList {"auth: Digest:\"r\":telvarin:pa55word\n"}
                                        << "auth: Digest:\"r\":telvarin:(withheld)\n";
    QTest::newRow("Authorization header")
        << QStringList {"   INVITE sip:1@h SIP/2.0\n   Authorization: Digest "
                        "username=\"telvarin\", "
                        "response=\"0a1b\"\n   Max-Forwards: 70\n"}
        << "   INVITE sip:1@h SIP/2.0\n   Authorization: (withheld)\n   Max-Forwards: 70\n";
    // A header split over two logged pieces is still withheld, so the filter carries state from
    // one call to the next.
    QTest::newRow("Proxy-Authorization, lower case, in two pieces")
        << QStringList {"proxy-authorization: Digest resp", "onse=\"0a1b\"\nVia: x\n"}
        << "proxy-authorization: (withheld)\nVia: x\n";
    QTest::newRow("base64 of user:password")
        << QStringList {"   Authorisation-Info: dGVsdmFyaW46cGE1NXdvcmQ=\n"}
        << "   Authorisation-Info: (withheld)\n";
}

void TestL2::logWithholdsSecrets()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, shown);
    // The filter gets two secrets, the password alone and the base64 form of user and password
    // joined by a colon.
    SofiaLogFilter filter({"pa55word", base64("telvarin:pa55word")});
    QString output;
    for (const QString &piece : pieces)
        output += QString::fromStdString(filter.filtered(piece.toStdString()));
    QCOMPARE(output, shown);
}

// A far end that makes sofia log line after line cannot fill the journal.
void TestL2::logIsBounded()
{
    SofiaLogFilter filter({});
    std::size_t shown = 0;
    // Each line is 24 characters, so unfiltered output would reach 2,400,000; the check demands
    // fewer than 100000 across all lines.
    for (int line = 0; line < 100000; ++line)
        shown += filter.filtered("tport: received garbage\n").size();
    QVERIFY2(shown < 100000, qPrintable(QString::number(shown)));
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
    // The answer keeps PCMA when it is offered among others, otherwise PCMU, and for a G.729-only
    // offer that format alone with no rtpmap line. It answers a=sendonly unless the offer's media
    // only sends or the session is inactive, which both give a=inactive.
    QTest::newRow("PCMA among others")
        << head + "m=audio 4000 RTP/AVP 0 8 101\r\n"
        << "192.0.2.7" << QStringList {"m=audio 9 RTP/AVP 8", "a=rtpmap:8 PCMA/8000", "a=sendonly"};
    // An offer with LF line ends still gets a CR LF answer, which the prefix and split checks
    // below rely on.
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
    // Only the first audio media is accepted; the video and the second audio are declined with
    // port 0 and keep their first format.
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
    // IP6 is chosen when the address holds a colon, as 2001:db8::7 does.
    const QString family = address.contains(u':') ? QStringLiteral("IP6") : QStringLiteral("IP4");
    QVERIFY2(answer.startsWith(QStringLiteral("v=0\r\no=- 1 1 IN %1 %2\r\ns=-\r\nc=IN %1 %2\r\nt=0 "
                                              "0\r\n")
                                   .arg(family, address)),
        qPrintable(answer));
    QVERIFY(answer.endsWith(QStringLiteral("\r\n")));
    QStringList media = answer.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Drops the five session lines v=, o=, s=, c= and t=, already checked by the prefix, leaving
    // the media lines.
    media.erase(media.begin(), media.begin() + 5);
    QCOMPARE(media, lines);
}

void TestL2::markerIsWrittenOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // With no call identity, the marker holds only the text.
    EndMarker marker(std::nullopt, dir.path().toStdString());
    QVERIFY(!marker.written());
    QVERIFY(marker.write("User busy"));
    // A second write reports success but leaves the first text in place, and the folder holds no
    // other file afterwards.
    QVERIFY(marker.write("Normal call clearing"));
    QVERIFY(marker.written());
    QFile file(dir.filePath(QStringLiteral("disconnect.dat")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\"User busy\"\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {"disconnect.dat"});
}

void TestL2::markerHoldsTheCallIdentity()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    EndMarker marker(9223372036854775807, dir.path().toStdString());
    QVERIFY(marker.write("No user responding"));
    QFile file(dir.filePath(QStringLiteral("disconnect.dat")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The identity follows the quoted text on its own CR LF line.
    QCOMPARE(file.readAll(), QByteArray("\"No user responding\"\r\n9223372036854775807\r\n"));
}

// A directory where the marker belongs: nothing written, the reason told, nothing left behind.
void TestL2::markerThatCannotBeWrittenSaysWhy()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("disconnect.dat")));
    EndMarker marker(7, dir.path().toStdString());
    QVERIFY(!marker.write("User busy"));
    QVERIFY(!marker.written());
    // After a failed write, written() stays false and failure() holds the reason, here naming the
    // directory.
    QVERIFY2(QString::fromStdString(marker.failure()).contains(QStringLiteral("directory")),
        marker.failure().c_str());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void TestL2::attemptEndsInsideTheProgramsWindow()
{
    // The program gives an attempt of 45 ring seconds 45 ticks of 1.5 s.
    QCOMPARE(attemptLimit(std::chrono::seconds(45)), std::chrono::milliseconds(63000));
    // The 63000 ms checked above is 1.4 times the 45 s ring time, as 4200 ms is for 3 s. Staying
    // under 67500 ms, the 45 ticks of 1.5 s, ends the attempt inside the program's window.
    QVERIFY(attemptLimit(std::chrono::seconds(45)) < std::chrono::milliseconds(67500));
    QCOMPARE(attemptLimit(std::chrono::seconds(3)), std::chrono::milliseconds(4200));
}

void TestL2::deadlineRunsUnlessDisarmed()
{
    std::atomic<int> ran = 0;
    {
        // The first deadline must fire within 5000 ms; leaving the block then destroys it after it
        // fired, which must not add another run.
        const Deadline due(std::chrono::milliseconds(20), [&ran] { ++ran; });
        QTRY_COMPARE_WITH_TIMEOUT(ran.load(), 1, 5000);
    }
    {
        Deadline disarmed(std::chrono::milliseconds(50), [&ran] { ++ran; });
        // Disarmed, the 50 ms deadline must stay silent through a 150 ms wait and its destruction,
        // leaving the count at 1.
        disarmed.disarm();
        QTest::qWait(150);
    }
    QCOMPARE(ran.load(), 1);
}

TELVARIN_TEST_MAIN(TestL2)

#include "tst_l2.moc"
