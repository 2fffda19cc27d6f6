#include "e2e/HeadlessBrowser.h"
#include "e2e/ProgramRig.h"
#include "support/FreePort.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSysInfo>

#include <memory>

// The status page of the real program in a real browser: the program in its own installation
// with the page on a free port, Chromium without a screen on the page, and a call sent on the
// nurse-call line.

using namespace e2e;

namespace {

// The page asks for its data every 2 s: a call admitted shows within one round and the
// fetch.
constexpr int kPageUpdateMs = 3000;
// Room 12, as the installation's profile reads it.
const QByteArray kRoom12 = "12  0123 Bad 4711";
const QString kToken = QStringLiteral("b7e2c94f1a6d35e8f0c2a9d4e6b1f3a7");

// What the test reads of the page, in one evaluation.
const QString kPageState = QStringLiteral(
    "({stand: document.getElementById('stand').textContent,"
    " gateway: document.getElementById('gateway').textContent,"
    " port: document.getElementById('port').textContent,"
    " transmission: document.getElementById('uebertragung').textContent,"
    " room: document.querySelector('#leitung1 tbody tr td:nth-child(2)').textContent,"
    " line: document.querySelector('#leitung1 .zustand').textContent})");

} // namespace

class TestStatusPageBrowser : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void callShowsOnThePage_data();
    void callShowsOnThePage();

private:
    QJsonObject page()
    {
        return m_browser->evaluate(kPageState, kWaitMs).value_or(QJsonValue()).toObject();
    }

    std::unique_ptr<ProgramRig> m_rig;
    std::unique_ptr<HeadlessBrowser> m_browser;
};

void TestStatusPageBrowser::init()
{
    if (HeadlessBrowser::program().isEmpty())
        QSKIP("Chromium is not installed: scripts/install-deps.sh installs it");
    m_rig = std::make_unique<ProgramRig>(QStringLiteral(TELVARIN_PROGRAM));
    m_browser = std::make_unique<HeadlessBrowser>();
}

void TestStatusPageBrowser::cleanup()
{
    if (QTest::currentTestFailed() && m_rig) {
        qWarning().noquote() << "program output:" << m_rig->programOutput();
        qWarning().noquote() << "browser errors:" << m_browser->errors();
        qWarning().noquote() << "browser log:" << m_browser->log();
    }
    m_browser.reset();
    m_rig.reset();
}

void TestStatusPageBrowser::callShowsOnThePage_data()
{
    QTest::addColumn<bool>("token"); // set in the store, and given in the page's address
    QTest::newRow("loopback without token") << false;
    QTest::newRow("token in the page's address") << true;
}

void TestStatusPageBrowser::callShowsOnThePage()
{
    QFETCH(bool, token);
    const quint16 port = freeTcpPort();
    QVERIFY(port != 0);
    QString failure = m_rig->install({});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QByteArray status = "[Status]\nPort=" + QByteArray::number(port) + '\n';
    if (token)
        status += "Token=" + kToken.toLatin1() + '\n';
    failure = m_rig->addToStore(status);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // A controller that confirms the call and lets it ring.
    failure = m_rig->startCapiSimulator(
        QStringLiteral(TELVARIN_CAPI_SIM), 1, {QStringLiteral("conf=0,disconnect=none")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = m_rig->startProgram();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QTRY_VERIFY2_WITH_TIMEOUT(m_rig->ready(), qPrintable(m_rig->programOutput()), kWaitMs);

    failure = m_browser->start(kWaitMs);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(port)
                            + (token ? QStringLiteral("?token=") + kToken : QString());
    QVERIFY(m_browser->navigate(address, kWaitMs));
    // The first round of the page's script.
    QTRY_VERIFY_WITH_TIMEOUT(
        page()[QStringLiteral("stand")].toString().startsWith(QStringLiteral("Stand ")), kWaitMs);
    // The page names the gateway and shows the gateway's own time of the data.
    QCOMPARE(page()[QStringLiteral("gateway")].toString(),
        QSysInfo::machineHostName() + QStringLiteral(" · Version " TELVARIN_VERSION));
    const QString stand = page()[QStringLiteral("stand")].toString();
    QVERIFY2(
        QRegularExpression(
            QStringLiteral(
                "^Stand \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d \\(Uhr des Gateways\\)$"))
            .match(stand)
            .hasMatch(),
        qPrintable(stand));
    QCOMPARE(page()[QStringLiteral("port")].toString(), QStringLiteral("offen"));
    QCOMPARE(page()[QStringLiteral("transmission")].toString(),
        QStringLiteral("noch keine Übertragung"));
    QCOMPARE(page()[QStringLiteral("room")].toString(), QString());
    QCOMPARE(page()[QStringLiteral("line")].toString(), QStringLiteral("frei"));

    RawLine line;
    QVERIFY(line.open(m_rig->callSystemEnd()));
    QVERIFY(line.write(kSelection));
    QCOMPARE(line.readByte(), std::optional<char>(kAck));
    QVERIFY(line.write(kRoom12));
    QCOMPARE(line.readByte(), std::optional<char>(kAck)); // the program has taken the call
    QElapsedTimer sinceCall;
    sinceCall.start();
    QTRY_COMPARE_WITH_TIMEOUT(
        page()[QStringLiteral("room")].toString(), QStringLiteral("12"), kPageUpdateMs);
    qInfo() << "the call showed on the page after" << sinceCall.elapsed() << "ms";
    QVERIFY2(page()[QStringLiteral("line")].toString().startsWith(
                 QStringLiteral("klingelt bei Zimmer 12 seit ")),
        qPrintable(page()[QStringLiteral("line")].toString()));
    const QRegularExpression transmission(QStringLiteral("^letzte Übertragung vor \\d+ s$"));
    QVERIFY2(transmission.match(page()[QStringLiteral("transmission")].toString()).hasMatch(),
        qPrintable(page()[QStringLiteral("transmission")].toString()));

    // The script goes on refreshing, and nothing on the page went wrong.
    const QString later = page()[QStringLiteral("stand")].toString();
    QTRY_VERIFY_WITH_TIMEOUT(page()[QStringLiteral("stand")].toString() != later, kWaitMs);
    QVERIFY2(m_browser->errors().isEmpty(), qPrintable(m_browser->errors().join(u'\n')));
}

TELVARIN_TEST_MAIN(TestStatusPageBrowser)
#include "tst_statuspagebrowser.moc"
