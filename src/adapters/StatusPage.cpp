#include "adapters/StatusPage.h"

#include "config/StatusPageSettings.h"
#include "status/StatusReport.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

namespace {

// At most this many connections at a time; more are closed at once.
constexpr int kMaxConnections = 32;
// A request is buffered up to this size; a longer one stalls until its connection times out.
constexpr qint64 kMaxRequestBytes = 64 * 1024;
// A connection that sends nothing for this long is closed, whatever its request's state.
constexpr int kIdleMs = 30000;

using Status = QHttpServerResponder::StatusCode;

const QByteArray kPlainText = QByteArrayLiteral("text/plain; charset=utf-8");
// The page loads nothing from elsewhere and may only fetch from where it came from.
const QByteArray kContentSecurityPolicy =
    QByteArrayLiteral("default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                      "connect-src 'self'; img-src data:; base-uri 'none'; form-action 'none'; "
                      "frame-ancestors 'none'");

// Accepts the page's connections within the bounds above.
class BoundedTcpServer final : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(static_cast<int>(descriptor));
            delete socket;
            return;
        }
        if (m_open >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        ++m_open;
        connect(socket, &QObject::destroyed, this, [this] { --m_open; });
        socket->setReadBufferSize(kMaxRequestBytes);
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(kIdleMs);
        connect(idle, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, idle, qOverload<>(&QTimer::start));
        idle->start();
        addPendingConnection(socket);
    }

private:
    int m_open = 0;
};

struct Resource
{
    const char *path;
    QByteArray contentType;
    std::function<QByteArray()> content;
};

} // namespace

class StatusPage::Server final : public QAbstractHttpServer
{
public:
    Server(const StatusReport &report, StatusPageSettings settings)
        : m_settings(std::move(settings))
        , m_page(page())
        , m_resources {
              {{"/", QByteArrayLiteral("text/html; charset=utf-8"), [this] { return m_page; }},
                  {"/status.json", QByteArrayLiteral("application/json"),
                      [&report] { return report.json(); }},
                  {"/metrics", QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8"),
                      [&report] { return report.metrics(); }}}}
    {
    }

    QString listen()
    {
        auto *server = new BoundedTcpServer(this);
        if (!server->listen(QHostAddress(m_settings.address), m_settings.port)) {
            const QString error = server->errorString();
            delete server;
            return error;
        }
        bind(server);
        m_port = server->serverPort();
        return {};
    }
    quint16 port() const { return m_port; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        const QString authorization = QString::fromLatin1(request.value("authorization"));
        const QString queryToken =
            request.query().queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        if (!m_settings.admits(authorization, queryToken)) {
            reply(responder, Status::Unauthorized, kPlainText, "Zugang nur mit Token\n",
                {"WWW-Authenticate", "Bearer realm=\"Telvarin\""});
            return true;
        }
        const QString path = request.url().path();
        const auto resource = std::find_if(m_resources.cbegin(), m_resources.cend(),
            [&path](const Resource &r) { return path == QLatin1String(r.path); });
        if (resource == m_resources.cend())
            reply(responder, Status::NotFound, kPlainText, "Nicht gefunden\n");
        else if (request.method() != QHttpServerRequest::Method::Get)
            reply(responder, Status::MethodNotAllowed, kPlainText, "Nur GET\n", {"Allow", "GET"});
        else
            reply(responder, Status::Ok, resource->contentType, resource->content());
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override { }

private:
    static QByteArray page()
    {
        QFile file(QStringLiteral(":/status/StatusPage.html"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void reply(QHttpServerResponder &responder, Status status, const QByteArray &contentType,
        const QByteArray &body, const std::pair<QByteArray, QByteArray> &extraHeader = {})
    {
        responder.writeStatusLine(status);
        responder.writeHeader("Content-Type", contentType);
        responder.writeHeader("Cache-Control", "no-store");
        responder.writeHeader("X-Content-Type-Options", "nosniff");
        responder.writeHeader("Referrer-Policy", "no-referrer");
        responder.writeHeader("Content-Security-Policy", kContentSecurityPolicy);
        if (!extraHeader.first.isEmpty())
            responder.writeHeader(extraHeader.first, extraHeader.second);
        responder.writeHeader("Content-Length", QByteArray::number(body.size()));
        responder.writeBody(body);
    }

    const StatusPageSettings m_settings;
    const QByteArray m_page;
    const std::array<Resource, 3> m_resources;
    quint16 m_port = 0;
};

StatusPage::StatusPage(const StatusReport &report)
    : m_report(report)
{
}

StatusPage::~StatusPage() = default;

void StatusPage::start(const SettingsStore &store)
{
    const StatusPageReading reading = readStatusPageSettings(store);
    if (!reading.settings) {
        if (!reading.problem.isEmpty())
            qWarning().noquote() << reading.problem;
        return;
    }
    if (const QString failure = listen(*reading.settings); !failure.isEmpty())
        qWarning().noquote() << QStringLiteral("Statusseite aus: %1, Port %2 nicht verfügbar: %3")
                                    .arg(reading.settings->address)
                                    .arg(reading.settings->port)
                                    .arg(failure);
}

QString StatusPage::listen(const StatusPageSettings &settings)
{
    auto server = std::make_unique<Server>(m_report, settings);
    if (QString failure = server->listen(); !failure.isEmpty())
        return failure;
    m_server = std::move(server);
    return {};
}

quint16 StatusPage::port() const
{
    return m_server ? m_server->port() : 0;
}
