#include "adapters/StatusPage.h"
#include "config/StatusPageSettings.h"
#include "fakes/FakeSettingsStore.h"
#include "status/StatusGateway.h"
#include "support/FreePort.h"
#include "support/TestMain.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <algorithm>
#include <list>
#include <memory>

// The status page served by the real HTTP server on 127.0.0.1, asked by Qt's own HTTP client.

using namespace gateway;

namespace {

const QString kToken = QStringLiteral("Zq3-x_Yv8.Wt5~Nd2Kp7Hs4Jm9Lb6Cr1");
constexpr int kWaitMs = 10000;

struct Response
{
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    // Everything it sent, as text.
    QByteArray whole() const
    {
        QByteArray text = body;
        for (const auto &[key, value] : headers)
            text += key + ": " + value + '\n';
        return text;
    }
};

} // namespace

class TestStatusPage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void servesEachResource_data();
    void servesEachResource();
    void refusesEverythingElse_data();
    void refusesEverythingElse();
    void asksForTheToken_data();
    void asksForTheToken();
    void start_data();
    void start();
    void takenPortIsTold();
    void connectionsAreBounded();

private:
    // Listens on a free port of 127.0.0.1, with the token if one is given.
    void listen(const QString &token = {});
    // One request to the page; the method's name as HTTP spells it.
    Response ask(const QByteArray &method, const QString &pathAndQuery,
        const QByteArray &authorization = {});

    std::unique_ptr<Gateway> m_gateway;
    std::unique_ptr<StatusPage> m_page;
    QNetworkAccessManager m_client;
};

void TestStatusPage::init()
{
    m_gateway = std::make_unique<Gateway>();
    m_gateway->call(QStringLiteral("105"));
    m_page = std::make_unique<StatusPage>(m_gateway->report);
}

void TestStatusPage::cleanup()
{
    m_page.reset();
    m_gateway.reset();
}

void TestStatusPage::listen(const QString &token)
{
    StatusPageSettings settings;
    settings.port = 0;
    settings.token = token;
    QCOMPARE(m_page->listen(settings), QString());
    QVERIFY(m_page->port() != 0);
}

Response TestStatusPage::ask(
    const QByteArray &method, const QString &pathAndQuery, const QByteArray &authorization)
{
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_page->port()).arg(pathAndQuery)));
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    QNetworkReply *reply = nullptr;
    if (method == "POST") {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        reply = m_client.post(request, QByteArray("{\"watchdog\":0}"));
    } else {
        reply = m_client.sendCustomRequest(request, method);
    }
    QSignalSpy finished(reply, &QNetworkReply::finished);
    const bool done = reply->isFinished() || finished.wait(kWaitMs);
    Response response;
    if (done) {
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.body = reply->readAll();
        response.headers = reply->rawHeaderPairs();
    }
    reply->deleteLater();
    return response;
}

void TestStatusPage::servesEachResource_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("page") << "/" << QByteArray("text/html; charset=utf-8");
    QTest::newRow("status") << "/status.json" << QByteArray("application/json");
    QTest::newRow("metrics") << "/metrics"
                             << QByteArray("text/plain; version=0.0.4; charset=utf-8");
    QTest::newRow("with a query") << "/status.json?x=1" << QByteArray("application/json");
}

void TestStatusPage::servesEachResource()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, contentType);
    listen();
    const Response response = ask("GET", path);

    QCOMPARE(response.status, 200);
    QCOMPARE(response.header("Content-Type"), contentType);
    QCOMPARE(response.header("Cache-Control"), QByteArray("no-store"));
    QVERIFY(response.header("Content-Security-Policy").startsWith("default-src 'none'"));
    if (path == QStringLiteral("/")) {
        QVERIFY(response.body.startsWith("<!DOCTYPE html>"));
        QVERIFY(response.body.contains("Rufspeicher 1"));
        // Nothing is loaded from elsewhere.
        QVERIFY(!response.body.contains("http:") && !response.body.contains("https:"));
    } else if (path.startsWith(QStringLiteral("/status.json"))) {
        QCOMPARE(response.body, m_gateway->report.json());
        QVERIFY(response.body.contains("\"room\":\"105\""));
    } else {
        QCOMPARE(response.body, m_gateway->report.metrics());
    }
}

void TestStatusPage::refusesEverythingElse_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown path") << QByteArray("GET") << "/nichts" << 404;
    QTest::newRow("file name of the page") << QByteArray("GET") << "/index.html" << 404;
    QTest::newRow("trailing slash") << QByteArray("GET") << "/metrics/" << 404;
    QTest::newRow("POST") << QByteArray("POST") << "/status.json" << 405;
    QTest::newRow("PUT") << QByteArray("PUT") << "/" << 405;
    QTest::newRow("DELETE") << QByteArray("DELETE") << "/metrics" << 405;
    QTest::newRow("HEAD") << QByteArray("HEAD") << "/" << 405;
    QTest::newRow("OPTIONS") << QByteArray("OPTIONS") << "/status.json" << 405;
    QTest::newRow("POST to an unknown path") << QByteArray("POST") << "/nichts" << 404;
}

void TestStatusPage::refusesEverythingElse()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    listen();
    const QByteArray before = m_gateway->report.json();
    const Response response = ask(method, path);

    QCOMPARE(response.status, status);
    QCOMPARE(response.header("Allow"), status == 405 ? QByteArray("GET") : QByteArray());
    QCOMPARE(response.header("Cache-Control"), QByteArray("no-store"));
    QVERIFY(!response.body.contains("105"));
    QCOMPARE(m_gateway->report.json(), before);
}

// With a token set, nothing is shown without it, whatever the path or method; the token itself
// never comes back.
void TestStatusPage::asksForTheToken_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<int>("status");
    const QByteArray bearer = "Bearer " + kToken.toLatin1();
    const QString query = QStringLiteral("?token=") + kToken;
    QTest::newRow("no token") << QByteArray("GET") << "/status.json" << QByteArray() << 401;
    QTest::newRow("no token, page") << QByteArray("GET") << "/" << QByteArray() << 401;
    QTest::newRow("no token, unknown path") << QByteArray("GET") << "/x" << QByteArray() << 401;
    QTest::newRow("no token, POST") << QByteArray("POST") << "/metrics" << QByteArray() << 401;
    QTest::newRow("wrong bearer token")
        << QByteArray("GET") << "/metrics" << QByteArray("Bearer falsch-falsch-falsch") << 401;
    QTest::newRow("token as basic credentials") << QByteArray("GET") << "/metrics"
                                                << "Basic " + kToken.toLatin1() << 401;
    QTest::newRow("wrong query parameter")
        << QByteArray("GET") << "/status.json?token=" + kToken.left(20) << QByteArray() << 401;
    QTest::newRow("bearer token") << QByteArray("GET") << "/metrics" << bearer << 200;
    QTest::newRow("query parameter") << QByteArray("GET") << "/" + query << QByteArray() << 200;
    QTest::newRow("query parameter, status")
        << QByteArray("GET") << "/status.json" + query << QByteArray() << 200;
    QTest::newRow("token, unknown path") << QByteArray("GET") << "/x" << bearer << 404;
    QTest::newRow("token, POST") << QByteArray("POST") << "/status.json" << bearer << 405;
}

void TestStatusPage::asksForTheToken()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, authorization);
    QFETCH(int, status);
    listen(kToken);
    const Response response = ask(method, path, authorization);

    QCOMPARE(response.status, status);
    QCOMPARE(response.header("WWW-Authenticate"),
        status == 401 ? QByteArray("Bearer realm=\"Telvarin\"") : QByteArray());
    QVERIFY(!response.whole().contains(kToken.toLatin1()));
    QVERIFY(!response.whole().contains(kToken.left(16).toLatin1()));
    QCOMPARE(response.body.contains("\"room\":\"105\""),
        status == 200 && path.startsWith(QStringLiteral("/status.json")));
}

// The settings store decides whether and where the page listens; a wrong value is told on
// stderr and leaves the page off.
void TestStatusPage::start_data()
{
    QTest::addColumn<QStringList>("keys"); // "Key=value" of section Status; PORT: a free port
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("message"); // on stderr; empty: none
    QTest::newRow("free port") << QStringList {"Port=PORT"} << true << "";
    QTest::newRow("switched off") << QStringList {"Port="} << false << "";
    QTest::newRow("bad port") << QStringList {"Port=http"} << false
                              << "Statusseite aus: Status/Port \"http\" ist keine Portnummer von "
                                 "1 bis 65535";
    QTest::newRow("network without token")
        << QStringList {"Adresse=0.0.0.0", "Port=PORT"} << false
        << "Statusseite aus: Status/Adresse 0.0.0.0 ist von anderen Rechnern erreichbar, dafür "
           "fehlt Status/Token";
}

void TestStatusPage::start()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, listening);
    QFETCH(QString, message);
    const quint16 port = freeTcpPort();
    FakeSettingsStore store;
    for (QString key : keys) {
        key.replace(QStringLiteral("PORT"), QString::number(port));
        const qsizetype equals = key.indexOf(u'=');
        store.setValue(QStringLiteral("Status"), key.left(equals), key.mid(equals + 1));
    }
    if (!message.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    m_page->start(store);

    QCOMPARE(m_page->port(), listening ? port : 0);
    if (listening)
        QCOMPARE(ask("GET", QStringLiteral("/metrics")).status, 200);
}

void TestStatusPage::takenPortIsTold()
{
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost));
    FakeSettingsStore store;
    store.setValue(
        QStringLiteral("Status"), QStringLiteral("Port"), QString::number(holder.serverPort()));
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("^Statusseite aus: 127\\.0\\.0\\.1, Port %1 nicht "
                                          "verfügbar: .+")
                               .arg(holder.serverPort())));
    m_page->start(store);
    QCOMPARE(m_page->port(), 0);
}

// Clients that connect and send nothing hold at most 32 connections; the next one is closed at
// once, and as soon as one goes, a request is answered again.
void TestStatusPage::connectionsAreBounded()
{
    listen();
    // The server runs on this thread: everything here waits with the event loop running.
    std::list<QTcpSocket> idle;
    for (int i = 0; i < 32; ++i)
        idle.emplace_back().connectToHost(QHostAddress::LocalHost, m_page->port());
    const auto connected = [&idle] {
        return std::all_of(idle.cbegin(), idle.cend(),
            [](const QTcpSocket &s) { return s.state() == QAbstractSocket::ConnectedState; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(connected(), kWaitMs);
    QTcpSocket refused;
    QSignalSpy closed(&refused, &QTcpSocket::disconnected);
    refused.connectToHost(QHostAddress::LocalHost, m_page->port());
    QVERIFY(closed.wait(kWaitMs));
    QVERIFY(connected());

    idle.pop_front();
    QTRY_COMPARE_WITH_TIMEOUT(ask("GET", QStringLiteral("/metrics")).status, 200, kWaitMs);
}

TELVARIN_TEST_MAIN(TestStatusPage)
#include "tst_statuspage.moc"
