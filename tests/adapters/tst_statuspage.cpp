#include "adapters/StatusPage.h"
#include "config/StatusPageSettings.h"
#include "fakes/FakeSettingsStore.h"
#include "status/StatusGateway.h"
#include "support/FreePort.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <chrono>
#include <list>
#include <memory>

// The status page served by the real HTTP server on 127.0.0.1, asked by Qt's own HTTP client.

using namespace gateway;

namespace {

const QString kToken = QStringLiteral("Zq3-x_Yv8.Wt5~Nd2Kp7Hs4Jm9Lb6Cr1");
constexpr int kWaitMs = 10000;
// How long a request may take to arrive, and a bound for waiting on it.
constexpr qint64 kRequestDeadlineMs = 5000;
constexpr int kDeadlineWaitMs = 20000;
// The slow clients that try to keep everybody out.
constexpr int kSlowClients = 40;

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

// A connection from 127.0.0.<lastByte> to the page's port; any address of 127.0.0.0/8 is this
// machine, so the page sees as many clients as the test likes.
void connectFrom(QTcpSocket &socket, int lastByte, quint16 port)
{
    socket.bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(lastByte)));
    socket.connectToHost(QHostAddress::LocalHost, port);
}

// What arrives on the socket until the head of an answer is complete (and what came with it);
// empty when no such head came.
QByteArray answerOn(QTcpSocket &socket)
{
    QSignalSpy readable(&socket, &QTcpSocket::readyRead);
    QByteArray received;
    while (!received.contains("\r\n\r\n")) {
        if (socket.bytesAvailable() == 0 && !readable.wait(kWaitMs))
            return {};
        received += socket.readAll();
    }
    return received;
}

// The status code of the answer.
int statusOf(const QByteArray &answer)
{
    const QList<QByteArray> words = answer.left(answer.indexOf("\r\n")).split(' ');
    return words.size() >= 2 ? words.at(1).toInt() : 0;
}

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
    void answersOnlyForThisMachine_data();
    void answersOnlyForThisMachine();
    void takenPortIsTriedAgain();
    void slowClientsKeepNobodyOut_data();
    void slowClientsKeepNobodyOut();
    void answeredClientsKeepNobodyOut();
    void requestsHaveADeadline_data();
    void requestsHaveADeadline();
    void clientThatReadsNoAnswersIsClosed();

private:
    // Listens on a free port of 127.0.0.1, with the token if one is given.
    void listen(const QString &token = {});
    // One request to the page; the method's name as HTTP spells it.
    Response ask(const QByteArray &method, const QString &pathAndQuery,
        const QByteArray &authorization = {});
    // The sockets of the list that are connected just now.
    static qsizetype connected(const std::list<QTcpSocket> &sockets);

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
    } else if (method == "HEAD") {
        reply = m_client.head(request);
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

qsizetype TestStatusPage::connected(const std::list<QTcpSocket> &sockets)
{
    return std::count_if(sockets.cbegin(), sockets.cend(),
        [](const QTcpSocket &s) { return s.state() == QAbstractSocket::ConnectedState; });
}

void TestStatusPage::servesEachResource_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("contentType");
    const QByteArray page("text/html; charset=utf-8");
    const QByteArray json("application/json");
    const QByteArray metrics("text/plain; version=0.0.4; charset=utf-8");
    QTest::newRow("page") << QByteArray("GET") << "/" << page;
    QTest::newRow("status") << QByteArray("GET") << "/status.json" << json;
    QTest::newRow("metrics") << QByteArray("GET") << "/metrics" << metrics;
    QTest::newRow("with a query") << QByteArray("GET") << "/status.json?x=1" << json;
    QTest::newRow("HEAD of the page") << QByteArray("HEAD") << "/" << page;
    QTest::newRow("HEAD of the metrics") << QByteArray("HEAD") << "/metrics" << metrics;
}

// GET gives the resource; HEAD the same head without the body.
void TestStatusPage::servesEachResource()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, contentType);
    listen();
    const Response response = ask(method, path);

    QCOMPARE(response.status, 200);
    QCOMPARE(response.header("Content-Type"), contentType);
    QCOMPARE(response.header("Cache-Control"), QByteArray("no-store"));
    QVERIFY(response.header("Content-Security-Policy").startsWith("default-src 'none'"));
    if (method == "HEAD") {
        QVERIFY(response.body.isEmpty());
        QCOMPARE(
            response.header("Content-Length"), QByteArray::number(ask("GET", path).body.size()));
    } else if (path == QStringLiteral("/")) {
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
    QCOMPARE(response.header("Allow"), status == 405 ? QByteArray("GET, HEAD") : QByteArray());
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
    QCOMPARE(response.header("Connection"), status == 401 ? QByteArray("close") : QByteArray());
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

// Without a token the page answers only for this machine's own names, so that a web page whose
// name an attacker rebinds to 127.0.0.1 cannot read it in the operator's browser; with a token,
// the token guards it under any name. A refused request closes its connection.
void TestStatusPage::answersOnlyForThisMachine_data()
{
    QTest::addColumn<QByteArray>("host"); // the Host header's line; empty: none
    QTest::addColumn<bool>("token");
    QTest::addColumn<int>("status");
    QTest::newRow("127.0.0.1 with the port") << QByteArray("Host: 127.0.0.1:8731") << false << 200;
    QTest::newRow("127.0.0.1") << QByteArray("Host: 127.0.0.1") << false << 200;
    QTest::newRow("localhost") << QByteArray("Host: localhost:8731") << false << 200;
    QTest::newRow("LOCALHOST") << QByteArray("Host: LOCALHOST") << false << 200;
    QTest::newRow("[::1]") << QByteArray("Host: [::1]:8731") << false << 200;
    QTest::newRow("rebound name") << QByteArray("Host: angreifer.example:8731") << false << 421;
    QTest::newRow("rebound name, no port") << QByteArray("Host: angreifer.example") << false << 421;
    QTest::newRow("name that starts like 127.0.0.1")
        << QByteArray("Host: 127.0.0.1.angreifer.example") << false << 421;
    QTest::newRow("localhost as a subdomain")
        << QByteArray("Host: localhost.angreifer.example") << false << 421;
    QTest::newRow("other loopback address") << QByteArray("Host: 127.0.0.2") << false << 421;
    QTest::newRow("no Host") << QByteArray() << false << 421;
    QTest::newRow("empty Host") << QByteArray("Host: ") << false << 421;
    QTest::newRow("token, any name")
        << QByteArray("Host: lichtruf-a.klinik.local:8731") << true << 200;
}

void TestStatusPage::answersOnlyForThisMachine()
{
    QFETCH(QByteArray, host);
    QFETCH(bool, token);
    QFETCH(int, status);
    listen(token ? kToken : QString());
    QTcpSocket client;
    QSignalSpy closed(&client, &QTcpSocket::disconnected);
    client.connectToHost(QHostAddress::LocalHost, m_page->port());
    QByteArray request = "GET /status.json HTTP/1.1\r\n";
    if (!host.isEmpty())
        request += host + "\r\n";
    if (token)
        request += "Authorization: Bearer " + kToken.toLatin1() + "\r\n";
    client.write(request + "\r\n");
    const QByteArray answer = answerOn(client);

    QCOMPARE(statusOf(answer), status);
    if (status != 200) {
        QVERIFY(answer.contains("\r\nConnection: close\r\n"));
        QVERIFY(client.state() == QAbstractSocket::UnconnectedState || closed.wait(kWaitMs));
        QVERIFY(!(answer + client.readAll()).contains("105"));
    }
}

// A port that is taken (or an address not yet up) is told once; the page tries again until it
// listens, and says so.
void TestStatusPage::takenPortIsTriedAgain()
{
    constexpr std::chrono::milliseconds kRetry(100);
    auto holder = std::make_unique<QTcpServer>();
    QVERIFY(holder->listen(QHostAddress::LocalHost));
    const quint16 port = holder->serverPort();
    FakeSettingsStore store;
    store.setValue(QStringLiteral("Status"), QStringLiteral("Port"), QString::number(port));
    StatusPage page(m_gateway->report, kRetry);
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("^Statusseite: 127\\.0\\.0\\.1, Port %1 nicht "
                                          "verfügbar \\(.+\\), neuer Versuch alle \\d+ s$")
                               .arg(port)));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    page.start(store);
    QCOMPARE(page.port(), 0);

    // Tries while the port stays taken, without a word more.
    QTest::qWait(static_cast<int>(10 * kRetry.count()));
    QCOMPARE(page.port(), 0);

    QTest::ignoreMessage(QtInfoMsg,
        qPrintable(QStringLiteral("Statusseite: 127.0.0.1, Port %1 jetzt verfügbar").arg(port)));
    holder.reset();
    QTRY_COMPARE_WITH_TIMEOUT(page.port(), port, kWaitMs);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    client.write("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QCOMPARE(statusOf(answerOn(client)), 200);
}

// 40 clients that open connections and send a request slower than anybody waits for it keep
// nobody out: at most 4 of them stay per address, 32 in all, and a client with a whole request
// takes the place of the oldest of them, from their address or from elsewhere.
void TestStatusPage::slowClientsKeepNobodyOut_data()
{
    // The slow ones come from 127.0.0.<first>, <first + 1>, ...; the asker from 127.0.0.1.
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("addresses");
    QTest::addColumn<int>("kept"); // of the slow ones, before the request
    QTest::newRow("all from the asker's address") << 1 << 1 << 4;
    QTest::newRow("from ten other addresses") << 2 << 10 << 32;
}

void TestStatusPage::slowClientsKeepNobodyOut()
{
    QFETCH(int, first);
    QFETCH(int, addresses);
    QFETCH(int, kept);
    listen();
    // The server runs on this thread: everything here waits with the event loop running.
    std::list<QTcpSocket> slow;
    for (int i = 0; i < kSlowClients; ++i) {
        QTcpSocket &socket = slow.emplace_back();
        connectFrom(socket, first + i % addresses, m_page->port());
        socket.write("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    const auto settled = [&slow] {
        return std::none_of(slow.cbegin(), slow.cend(), [](const QTcpSocket &s) {
            return s.state() == QAbstractSocket::ConnectingState
                   || s.state() == QAbstractSocket::HostLookupState;
        });
    };
    // Each goes on sending a byte of its header line now and then.
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, &trickle, [&slow] {
        for (QTcpSocket &socket : slow) {
            if (socket.state() == QAbstractSocket::ConnectedState)
                socket.write("X");
        }
    });
    trickle.start(200);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(connected(slow), kept, kWaitMs);

    QElapsedTimer clock;
    clock.start();
    const Response response = ask("GET", QStringLiteral("/metrics"));
    const qint64 elapsed = clock.elapsed();
    qInfo() << "/metrics answered after" << elapsed << "ms while" << kSlowClients
            << "slow connections came from" << addresses << "address(es)";
    QCOMPARE(response.status, 200);
    QCOMPARE(response.body, m_gateway->report.metrics());
    QTRY_COMPARE_WITH_TIMEOUT(connected(slow), kept - 1, kWaitMs);
}

// Clients that fill every slot with requests that are answered keep nobody out either: a
// newcomer takes the place of the one whose last answer lies furthest back.
void TestStatusPage::answeredClientsKeepNobodyOut()
{
    listen();
    constexpr int kAddresses = 8; // 127.0.0.2 to .9, 4 connections each: all 32 slots
    std::list<QTcpSocket> held;
    for (int i = 0; i < 4 * kAddresses; ++i) {
        QTcpSocket &socket = held.emplace_back();
        connectFrom(socket, 2 + i % kAddresses, m_page->port());
        QVERIFY(socket.waitForConnected(kWaitMs));
        socket.write("HEAD /metrics HTTP/1.1\r\nHost: localhost\r\n\r\n");
        QCOMPARE(statusOf(answerOn(socket)), 200);
    }

    const Response response = ask("GET", QStringLiteral("/metrics"));
    QCOMPARE(response.status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(connected(held), 4 * kAddresses - 1, kWaitMs);
    QCOMPARE(held.front().state(), QAbstractSocket::UnconnectedState);
}

// However slowly a client goes on sending, its request must have arrived 5 s after the
// connection opened or after the answer before; else the connection is closed unanswered.
void TestStatusPage::requestsHaveADeadline_data()
{
    QTest::addColumn<bool>("answeredFirst"); // one request is answered before
    QTest::newRow("request trickling in") << false;
    QTest::newRow("next request trickling in") << true;
}

void TestStatusPage::requestsHaveADeadline()
{
    QFETCH(bool, answeredFirst);
    listen();
    QTcpSocket client;
    QSignalSpy closed(&client, &QTcpSocket::disconnected);
    client.connectToHost(QHostAddress::LocalHost, m_page->port());
    QVERIFY(client.waitForConnected(kWaitMs));
    if (answeredFirst) {
        client.write("HEAD /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const QByteArray answer = answerOn(client);
        QCOMPARE(statusOf(answer), 200);
        QVERIFY(answer.endsWith("\r\n\r\n")); // the head alone
    }
    QElapsedTimer sinceStart;
    sinceStart.start();
    client.write("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    // One byte of a header line every 200 ms.
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, &client, [&client] { client.write("X"); });
    trickle.start(200);

    QVERIFY(closed.wait(kDeadlineWaitMs));
    qInfo() << "closed after" << sinceStart.elapsed() << "ms";
    QVERIFY2(sinceStart.elapsed() >= kRequestDeadlineMs * 9 / 10,
        qPrintable(QString::number(sinceStart.elapsed())));
    QCOMPARE(client.readAll(), QByteArray());
}

// A client that pipelines request after request and reads none of the answers would have them
// pile up in the gateway's memory: its connection is closed instead.
void TestStatusPage::clientThatReadsNoAnswersIsClosed()
{
    listen();
    QTcpSocket client;
    // Qt reads no more from the system than this, so the answers back up to the page.
    client.setReadBufferSize(1024);
    QSignalSpy closed(&client, &QTcpSocket::disconnected);
    client.connectToHost(QHostAddress::LocalHost, m_page->port());
    QVERIFY(client.waitForConnected(kWaitMs));
    const QByteArray requests =
        QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").repeated(50);
    QTimer pipeline;
    QObject::connect(
        &pipeline, &QTimer::timeout, &client, [&client, &requests] { client.write(requests); });
    pipeline.start(50);
    // Each request is answered well within its deadline, so only the unread answers close it.
    QVERIFY(closed.wait(kWaitMs));
}

TELVARIN_TEST_MAIN(TestStatusPage)
#include "tst_statuspage.moc"
