/*
 * Checks how the status page's settings are read from the Status section of a settings store, and
 * how the resulting settings decide which requests to admit and which Host headers to answer. Each
 * data function fills a QtTest table, and the test slot paired with it runs once per row. That
 * slot fetches the row's columns and compares them with what readStatusPageSettings,
 * StatusPageSettings::admits or StatusPageSettings::answersHost return. read builds a
 * FakeSettingsStore from the row's keys before reading. admits and answersHost set fields on a
 * default StatusPageSettings directly, so they bypass the reader's checks.
 */
#include "config/StatusPageSettings.h"
#include "fakes/FakeSettingsStore.h"
#include "support/TestMain.h"

namespace {

// A token that readStatusPageSettings accepts, shared by all three tables; the rows derive wrong
// tokens from it by cutting, extending, splitting or upper-casing it.
const QString kToken = QStringLiteral("f3a9c1d2e4b5a6978c0d1e2f3a4b5c6d");

} // namespace

// Each *_data slot is paired by name with the slot after it, and QtTest runs that slot once for
// every row the data slot adds.
class TestStatusPageSettings : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void admits_data();
    void admits();
    void answersHost_data();
    void answersHost();
};

// Section Status of the settings store: each row's keys as "Key=value" ("Key=" sets the key to
// an empty value). The page is on (listening where it says) or off; off with a problem for
// stderr, or silently when switched off.
void TestStatusPageSettings::read_data()
{
    // Every newRow below streams its values in this column order; a row with a value missing or of
    // another type fails when the test runs.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("problem"); // a part of it; empty: none

    const QString local = QStringLiteral("127.0.0.1");
    const QString tokenKey = QStringLiteral("Token=") + kToken;
    // Only a part of each message is expected, and read matches it with contains, so the wording
    // around it may change without breaking the rows.
    const QString noToken = QStringLiteral("dafür fehlt Status/Token");
    const QString notAnAddress = QStringLiteral("ist keine IP-Adresse");
    const QString notAPort = QStringLiteral("ist keine Portnummer von 1 bis 65535");
    const QString badToken = QStringLiteral("Status/Token muss 16 bis 256 Zeichen lang sein");

    QTest::newRow("nothing set") << QStringList() << true << local << 8731 << ""
                                 << "";
    QTest::newRow("other port") << QStringList {"Port=9100"} << true << local << 9100 << ""
                                << "";
    QTest::newRow("highest port") << QStringList {"Port=65535"} << true << local << 65535 << ""
                                  << "";
    // An empty or blank Port is no error: the page is off and problem stays empty, even when an
    // address is set as well, as the next row shows.
    QTest::newRow("empty port switches it off") << QStringList {"Port="} << false << "" << 0 << ""
                                                << "";
    QTest::newRow("blank port switches it off")
        << QStringList {"Port=  ", "Adresse=0.0.0.0"} << false << "" << 0 << ""
        << "";
    QTest::newRow("port 0") << QStringList {"Port=0"} << false << "" << 0 << "" << notAPort;
    QTest::newRow("port too high")
        << QStringList {"Port=65536"} << false << "" << 0 << "" << notAPort;
    QTest::newRow("port with a sign")
        << QStringList {"Port=+80"} << false << "" << 0 << "" << notAPort;
    // Here the expected part quotes the key and its value, so the message must name the rejected
    // text as it was given.
    QTest::newRow("port with letters") << QStringList {"Port=80a"} << false << "" << 0 << ""
                                       << "Status/Port \"80a\"";
    // 4294975027 is 2^32 + 7731, so a reading that wrapped at 32 bits would get the valid port
    // 7731; the row expects the value to be rejected instead.
    QTest::newRow("port overflowing")
        << QStringList {"Port=4294975027"} << false << "" << 0 << "" << notAPort;

    QTest::newRow("empty address is the loopback address")
        << QStringList {"Adresse="} << true << local << 8731 << ""
        << "";
    QTest::newRow("other loopback address")
        << QStringList {"Adresse=127.0.0.2"} << true << "127.0.0.2" << 8731 << ""
        << "";
    QTest::newRow("IPv6 loopback") << QStringList {"Adresse=::1"} << true << "::1" << 8731 << ""
                                   << "";
    QTest::newRow("loopback mapped into IPv6")
        << QStringList {"Adresse=::ffff:127.0.0.1"} << true << "::ffff:127.0.0.1" << 8731 << ""
        << "";
    // Only literal IP addresses in full form pass: no name lookup, no short IPv4 form, no zone
    // suffix, no trailing text and no embedded NUL.
    QTest::newRow("host name") << QStringList {"Adresse=localhost"} << false << "" << 0 << ""
                               << notAnAddress;
    QTest::newRow("short IPv4 form")
        << QStringList {"Adresse=127.1"} << false << "" << 0 << "" << notAnAddress;
    QTest::newRow("address with a zone")
        << QStringList {"Adresse=fe80::1%eth0"} << false << "" << 0 << "" << notAnAddress;
    QTest::newRow("text after the address")
        << QStringList {"Adresse=127.0.0.1 x"} << false << "" << 0 << "" << notAnAddress;
    QTest::newRow("address with a NUL")
        << QStringList {QStringLiteral("Adresse=127.0.0.1") + QChar(0) + QStringLiteral("1")}
        << false << "" << 0 << "" << notAnAddress;

    // Any address that is not loopback needs a token, including the any-address of either family
    // and IPv4 mapped into IPv6; an empty Token counts as none.
    QTest::newRow("all addresses without token")
        << QStringList {"Adresse=0.0.0.0"} << false << "" << 0 << "" << noToken;
    QTest::newRow("network address without token")
        << QStringList {"Adresse=192.168.1.20", "Port=8080"} << false << "" << 0 << "" << noToken;
    QTest::newRow("all IPv6 addresses without token")
        << QStringList {"Adresse=::"} << false << "" << 0 << "" << noToken;
    QTest::newRow("network address mapped into IPv6 without token")
        << QStringList {"Adresse=::ffff:192.168.1.20"} << false << "" << 0 << "" << noToken;
    QTest::newRow("network address with an empty token")
        << QStringList {"Adresse=10.0.0.5", "Token="} << false << "" << 0 << "" << noToken;
    QTest::newRow("network address with token")
        << QStringList {"Adresse=10.0.0.5", tokenKey} << true << "10.0.0.5" << 8731 << kToken << "";
    // A valid token is kept even on loopback, so admits asks for it there too.
    QTest::newRow("token on the loopback address is asked for too")
        << QStringList {tokenKey} << true << local << 8731 << kToken << "";
    // A token that is too short or too long, or that contains a blank or a quote, gets the same
    // message; the too-long row keeps the default address, so the check applies on loopback as
    // well.
    QTest::newRow("token too short")
        << QStringList {"Adresse=0.0.0.0", "Token=kurz123"} << false << "" << 0 << "" << badToken;
    QTest::newRow("token with a blank")
        << QStringList {"Adresse=0.0.0.0", "Token=" + kToken.left(8) + " " + kToken.mid(8)} << false
        << "" << 0 << "" << badToken;
    QTest::newRow("token with a quote") << QStringList {"Adresse=0.0.0.0", "Token=" + kToken + "\""}
                                        << false << "" << 0 << "" << badToken;
    QTest::newRow("token too long")
        << QStringList {"Token=" + QString(257, u'a')} << false << "" << 0 << "" << badToken;
}

void TestStatusPageSettings::read()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, on);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QString, token);
    QFETCH(QString, problem);
    FakeSettingsStore store;
    // Each key is split at its first '=': left gives the name and mid gives the value, so a value
    // may itself contain '='.
    for (const QString &key : keys) {
        const qsizetype equals = key.indexOf(u'=');
        store.setValue(QStringLiteral("Status"), key.left(equals), key.mid(equals + 1));
    }
    const StatusPageReading reading = readStatusPageSettings(store);

    // Address, port and token are compared only when the page is on, so off rows need not supply
    // meaningful values for them.
    QCOMPARE(reading.settings.has_value(), on);
    if (on) {
        QCOMPARE(reading.settings->address, address);
        QCOMPARE(reading.settings->port, port);
        QCOMPARE(reading.settings->token, token);
    }
    if (problem.isEmpty()) {
        QCOMPARE(reading.problem, QString());
        return;
    }
    // Every problem message starts with the same prefix, followed somewhere by the row's expected
    // part.
    QVERIFY2(reading.problem.startsWith(QStringLiteral("Statusseite aus: ")),
        qPrintable(reading.problem));
    QVERIFY2(reading.problem.contains(problem), qPrintable(reading.problem));
    // The token is a secret: no message names it.
    for (const QString &key : keys) {
        // The size check skips an empty Token=, since every message contains the empty string.
        if (key.startsWith(QStringLiteral("Token=")) && key.size() > 6)
            QVERIFY(!reading.problem.contains(key.mid(6)));
    }
}

// With a token set, a request must carry it: as a bearer token in its Authorization header
// (which decides when it names one), or else as its query parameter token.
void TestStatusPageSettings::admits_data()
{
    QTest::addColumn<QString>("token"); // set in the settings
    QTest::addColumn<QString>("authorization");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("admitted");
    const QString bearer = QStringLiteral("Bearer ") + kToken;
    // With no token set, every request is admitted, whatever it offers.
    QTest::newRow("no token set, nothing offered") << ""
                                                   << ""
                                                   << "" << true;
    QTest::newRow("no token set, anything offered") << ""
                                                    << "Bearer x"
                                                    << "y" << true;
    QTest::newRow("bearer token") << kToken << bearer << "" << true;
    // The scheme name is matched without regard to case, but the token itself is compared exactly,
    // as the upper-cased query row shows.
    QTest::newRow("scheme in small letters") << kToken << "bearer " + kToken << "" << true;
    QTest::newRow("query parameter") << kToken << "" << kToken << true;
    QTest::newRow("nothing offered") << kToken << ""
                                     << "" << false;
    // A changed last character, a prefix and a longer string are all refused, so the whole token
    // must match.
    QTest::newRow("wrong bearer token") << kToken << "Bearer " + kToken.left(31) + "0"
                                        << "" << false;
    QTest::newRow("start of the token") << kToken << "Bearer " + kToken.left(16) << "" << false;
    QTest::newRow("token and more") << kToken << bearer + "0"
                                    << "" << false;
    QTest::newRow("other scheme") << kToken << "Basic " + kToken << "" << false;
    QTest::newRow("scheme alone") << kToken << "Bearer"
                                  << "" << false;
    QTest::newRow("wrong query parameter") << kToken << "" << kToken.toUpper() << false;
    // The query carries the right token here, yet the wrong bearer token in the header refuses the
    // request.
    QTest::newRow("wrong bearer token, right query parameter")
        << kToken << "Bearer falsch" << kToken << false;
}

void TestStatusPageSettings::admits()
{
    QFETCH(QString, token);
    QFETCH(QString, authorization);
    QFETCH(QString, query);
    QFETCH(bool, admitted);
    // Only the token is set; since this bypasses the reader, admits sees tokens exactly as the row
    // gives them.
    StatusPageSettings settings;
    settings.token = token;
    QCOMPARE(settings.admits(authorization, query), admitted);
}

// Without a token, only requests for this machine's loopback names or the listening address are
// answered, with or without a port; with a token, any.
void TestStatusPageSettings::answersHost_data()
{
    QTest::addColumn<QString>("address"); // where the page listens
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("host"); // the request's Host header
    QTest::addColumn<bool>("answered");
    const QString lo = QStringLiteral("127.0.0.1");
    QTest::newRow("localhost") << lo << ""
                               << "localhost" << true;
    // Host names are compared without regard to case, and a numeric port after a colon is dropped
    // before comparing.
    QTest::newRow("localhost with a port") << lo << ""
                                           << "Localhost:8731" << true;
    QTest::newRow("127.0.0.1 with a port") << lo << ""
                                           << "127.0.0.1:8731" << true;
    QTest::newRow("[::1]") << lo << ""
                           << "[::1]" << true;
    // Bracketed IPv6 hosts are compared as addresses rather than text, so a written-out ::1
    // matches, and so does another spelling of the listening address.
    QTest::newRow("[::1] written out") << lo << ""
                                       << "[0:0:0:0:0:0:0:1]:80" << true;
    QTest::newRow("listening address") << "127.0.0.5"
                                       << ""
                                       << "127.0.0.5:8731" << true;
    QTest::newRow("listening IPv6 address, other form") << "::ffff:127.0.0.5"
                                                        << ""
                                                        << "[::ffff:7f00:5]" << true;
    QTest::newRow("other loopback address") << "127.0.0.5"
                                            << ""
                                            << "127.0.0.6" << false;
    QTest::newRow("a name") << lo << ""
                            << "telvarin.example" << false;
    QTest::newRow("a name that resolves anywhere") << lo << ""
                                                   << "localhost.example" << false;
    QTest::newRow("localhost with a trailing dot") << lo << ""
                                                   << "localhost." << false;
    // IPv6 must be in brackets and IPv4 must not be; the short IPv4 form is refused here as in the
    // reader.
    QTest::newRow("IPv6 without brackets") << lo << ""
                                           << "::1" << false;
    QTest::newRow("IPv4 in brackets") << lo << ""
                                      << "[127.0.0.1]" << false;
    QTest::newRow("short IPv4 form") << lo << ""
                                     << "127.1" << false;
    // A port must be a non-empty run of digits; letters, six digits, a second colon or an unclosed
    // bracket make the whole host refused.
    QTest::newRow("empty port") << lo << ""
                                << "localhost:" << false;
    QTest::newRow("port of letters") << lo << ""
                                     << "localhost:http" << false;
    QTest::newRow("port too long") << lo << ""
                                   << "localhost:123456" << false;
    QTest::newRow("two ports") << lo << ""
                               << "localhost:80:80" << false;
    QTest::newRow("open bracket") << lo << ""
                                  << "[::1" << false;
    QTest::newRow("empty") << lo << ""
                           << "" << false;
    // With a token set, the Host header is not checked at all, even when it is empty.
    QTest::newRow("token set, a name") << "0.0.0.0" << kToken << "lichtruf-a.klinik.local" << true;
    QTest::newRow("token set, nothing") << "0.0.0.0" << kToken << "" << true;
}

void TestStatusPageSettings::answersHost()
{
    QFETCH(QString, address);
    QFETCH(QString, token);
    QFETCH(QString, host);
    QFETCH(bool, answered);
    // Address and token are set directly, so answersHost is tested apart from the reader's
    // validation.
    StatusPageSettings settings;
    settings.address = address;
    settings.token = token;
    QCOMPARE(settings.answersHost(host), answered);
}

// Supplies main for this test class; the moc include after it is needed because the Q_OBJECT class
// is declared in this .cpp file.
TELVARIN_TEST_MAIN(TestStatusPageSettings)
#include "tst_statuspagesettings.moc"
