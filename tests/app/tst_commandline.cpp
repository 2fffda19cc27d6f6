/*
 * Runs each row's command line through CommandLine::parse and compares the error text and the
 * check, json and listenSeconds fields with the row. The line is split on single spaces, so each
 * row must separate its options by exactly one space. Refused rows still expect the flags the
 * parser has set, so a caller has to test error before it trusts check or json. For example, a
 * lone --json comes back with json true, check false and an error.
 */
#include "app/CommandLine.h"
#include "support/TestMain.h"

// The options of the installation check on the command line, and the combinations that are
// refused before anything runs.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void checkOptions_data();
    void checkOptions();
};

void TestCommandLine::checkOptions_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("check");
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("listen");
    QTest::addColumn<QString>("error");

    // One message covers every bad listen value: 0, 3601, a missing value and "1m". The "listen
    // with =" row shows that 3600 itself is accepted, so the range is 1 to 3600 inclusive. Each
    // refused value leaves listenSeconds at 0.
    const QString listenRange = QStringLiteral("--listen braucht Sekunden von 1 bis 3600");
    QTest::newRow("check") << "--check" << true << false << 0 << QString();
    QTest::newRow("everything") << "--check --dir /srv/t --json --listen 60" << true << true << 60
                                << QString();
    QTest::newRow("listen with =") << "--listen=3600 --check" << true << false << 3600 << QString();
    QTest::newRow("listen 0") << "--check --listen 0" << true << false << 0 << listenRange;
    QTest::newRow("listen too long")
        << "--check --listen=3601" << true << false << 0 << listenRange;
    QTest::newRow("listen without seconds")
        << "--check --listen" << true << false << 0 << listenRange;
    QTest::newRow("listen not a number")
        << "--check --listen 1m" << true << false << 0 << listenRange;
    // --json and --listen are refused without --check, yet the json flag still reads true. The
    // check flag is also kept when --check meets --service or -w, in either order.
    QTest::newRow("json without check") << "--json" << false << true << 0
                                        << QStringLiteral("--json und --listen gehören zu --check");
    QTest::newRow("check as a service")
        << "--check --service" << true << false << 0
        << QStringLiteral("--check geht nicht zusammen mit --service oder -w");
    QTest::newRow("check after a wait") << "-w --check" << true << false << 0
                                        << QStringLiteral("--check geht nicht zusammen mit "
                                                          "--service oder -w");
    QTest::newRow("service") << "--service --dir /srv/t" << false << false << 0 << QString();
}

void TestCommandLine::checkOptions()
{
    QFETCH(QString, line);
    QFETCH(bool, check);
    QFETCH(bool, json);
    QFETCH(int, listen);
    QFETCH(QString, error);

    // Splitting on one space keeps "--listen=3600" as one token, while "--listen 60" gives two
    // tokens that the parser has to pair.
    const CommandLine parsed = CommandLine::parse(line.split(u' '));
    QCOMPARE(parsed.error, error);
    QCOMPARE(parsed.check, check);
    QCOMPARE(parsed.json, json);
    QCOMPARE(parsed.listenSeconds, listen);
}

TELVARIN_TEST_MAIN(TestCommandLine)

#include "tst_commandline.moc"
