#include "adapters/QtNetworkReach.h"
#include "commissioning/SerialCheck.h"
#include "fakes/FakeOccupancy.h"
#include "fakes/FakeSerialPort.h"
#include "fakes/FakeSettingsStore.h"
#include "support/FreePort.h"
#include "support/SilentListener.h"
#include "support/TestMain.h"

#include <QTcpServer>
#include <QTcpSocket>

// The installer's check of a port number that names a serial device server: its name is
// resolved and a connection made within the bound, against far ends of this test on 127.0.0.1
// (one that answers, a port nobody listens on, one whose queue is full so that a connection
// neither succeeds nor fails), and a name that does not resolve.

using namespace std::chrono_literals;

class TestNetworkLineCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void serialDeviceServer_data();
    void serialDeviceServer();

private:
    QTcpServer m_answering;
    QTcpServer m_answeringIpv6;
    // A listener whose one place in its queue the filler takes: a further connection to it
    // neither succeeds nor fails.
    SilentListener m_silent;
    QTcpSocket m_filler;
    quint16 m_refused = 0;
};

void TestNetworkLineCheck::initTestCase()
{
    QVERIFY(m_answering.listen(QHostAddress::LocalHost));
    m_refused = freeTcpPort();
    QVERIFY(m_refused != 0);
    QVERIFY(m_silent.port() != 0);
    m_filler.connectToHost(QHostAddress::LocalHost, m_silent.port());
    QVERIFY(m_filler.waitForConnected(5000));
    if (!m_answeringIpv6.listen(QHostAddress::LocalHostIPv6))
        qWarning("no IPv6 loopback here: its row is skipped");
}

void TestNetworkLineCheck::serialDeviceServer_data()
{
    QTest::addColumn<QString>("address"); // {far}, {far6}, {refused}, {silent}: the far ends
    QTest::addColumn<bool>("passed");
    QTest::addColumn<QString>("line"); // {address} as stored, {far}/{far6} as above

    const QString settings = QStringLiteral("\"9600,E,7,1\", Handshaking 2");
    QTest::newRow("raw server answers")
        << "tcp://127.0.0.1:{far}" << true
        << "Schnittstelle: ok (COM1 = {address}, verbunden mit 127.0.0.1:{far} (Geschwindigkeit "
           "und Format stellt der Geräteserver ein))";
    QTest::newRow("RFC 2217 server answers, its settings shown")
        << "rfc2217://127.0.0.1:{far}" << true
        << "Schnittstelle: ok (COM1 = {address}, verbunden mit 127.0.0.1:{far}, " + settings + ")";
    QTest::newRow("name resolved") << "tcp://localhost:{far}" << true
                                   << "Schnittstelle: ok (COM1 = {address}, verbunden mit "
                                      "127.0.0.1:{far} (Geschwindigkeit und Format stellt der "
                                      "Geräteserver ein))";
    QTest::newRow("IPv6 server answers")
        << "rfc2217://[::1]:{far6}" << true
        << "Schnittstelle: ok (COM1 = {address}, verbunden mit [::1]:{far6}, " + settings + ")";
    QTest::newRow("nobody listens")
        << "tcp://127.0.0.1:{refused}" << false
        << "Schnittstelle: COM1 = {address}: Verbindung abgewiesen – den Geräteserver prüfen: "
           "läuft er (etwa systemctl status ser2net), und nimmt er an Port {refused} "
           "Verbindungen an?";
    QTest::newRow("name does not resolve")
        << "rfc2217://nonexistent.invalid:4001" << false
        << "Schnittstelle: COM1 = {address}: der Name nonexistent.invalid löst sich nicht auf – "
           "den Namen in DNS oder /etc/hosts eintragen, oder im Speicher unter [Schnittstellen] "
           "die Adresse schreiben";
    QTest::newRow("server silent: given up at the bound")
        << "tcp://127.0.0.1:{silent}" << false
        << "Schnittstelle: COM1 = {address}: keine Verbindung in 1 s – Adresse, Netz und Firewall "
           "zum Geräteserver prüfen";
}

void TestNetworkLineCheck::serialDeviceServer()
{
    QFETCH(QString, address);
    QFETCH(bool, passed);
    QFETCH(QString, line);
    if (address.contains(QStringLiteral("{far6}")) && !m_answeringIpv6.isListening())
        QSKIP("no IPv6 loopback");
    const auto fill = [this](QString text) {
        return text.replace(QStringLiteral("{far6}"), QString::number(m_answeringIpv6.serverPort()))
            .replace(QStringLiteral("{far}"), QString::number(m_answering.serverPort()))
            .replace(QStringLiteral("{refused}"), QString::number(m_refused))
            .replace(QStringLiteral("{silent}"), QString::number(m_silent.port()));
    };
    address = fill(address);
    line = fill(line).replace(QStringLiteral("{address}"), address);

    FakeSettingsStore store;
    store.setValue(QStringLiteral("Einstellungen"), QStringLiteral("Einstellungen"),
        QStringLiteral("9600,E,7,1"));
    store.setValue(
        QStringLiteral("Einstellungen"), QStringLiteral("Handshaking"), QStringLiteral("2"));
    store.setValue(QStringLiteral("Schnittstellen"), QStringLiteral("Com1"), address);
    FakeSerialPort port;
    FakeOccupancy occupancy;
    QtNetworkReach network;
    SerialCheck check({store, port, occupancy, {QStringLiteral("telvarin")}, network, 1000ms});
    const Finding finding = check.run();
    QCOMPARE(
        CheckReport::line({QStringLiteral("serial"), QStringLiteral("Schnittstelle"), finding}),
        line);
    QCOMPARE(finding.passed, passed);
    // A server that answered may be listened to; the port itself is not opened for the check,
    // and no device holder is looked for.
    QCOMPARE(check.opened(), passed);
    QCOMPARE(port.openAttempts, 0);
    QCOMPARE(occupancy.askedDevices, QStringList());
}

TELVARIN_TEST_MAIN(TestNetworkLineCheck)
#include "tst_networklinecheck.moc"
