#include "adapters/StatusPage.h"

#include "adapters/ConnectionSlots.h"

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

// At most this many connections in all, and this many from one address (see ConnectionSlots).
constexpr int kMaxConnections = 32;
constexpr int kMaxPerAddress = 4;
// A request is buffered up to this size; a longer one stalls until its deadline closes it.
constexpr qint64 kMaxRequestBytes = 64 * 1024;
// Each request must have arrived this long after the connection opened or after the answer to
// the one before; otherwise the connection is closed, however slowly it is still sending.
constexpr int kRequestDeadlineMs = 5000;
// Answers waiting to be sent on one connection beyond what the system's socket buffer holds:
// a client that sends request after request and reads none of the answers is closed at this
// size rather than grow the gateway's memory without end.
constexpr qint64 kMaxUnsentBytes = 256 * 1024;
// The name of each connection's deadline timer among the socket's children.
const QString kDeadline = QStringLiteral("deadline");

using Status = QHttpServerResponder::StatusCode;
using Header = std::pair<QByteArray, QByteArray>;

const QByteArray kPlainText = QByteArrayLiteral("text/plain; charset=utf-8");
// A refused request closes its connection.
const Header kClose {QByteArrayLiteral("Connection"), QByteArrayLiteral("close")};
// The page loads nothing from elsewhere and may only fetch from where it came from.
const QByteArray kContentSecurityPolicy =
    QByteArrayLiteral("default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                      "connect-src 'self'; img-src data:; base-uri 'none'; form-action 'none'; "
                      "frame-ancestors 'none'");

// The peer's address as one key, an IPv4 address mapped into IPv6 as the IPv4 address.
QString addressKey(QHostAddress peer)
{
    bool v4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&v4);
    if (v4)
        peer = QHostAddress(ipv4);
    return peer.toString();
}

void closeNow(QTcpSocket *socket)
{
    socket->abort();
    socket->deleteLater();
}

// Accepts the page's connections within the bounds above and hands them to the HTTP server.
class BoundedTcpServer final : public QTcpServer
{
public:
    explicit BoundedTcpServer(QObject *parent)
        : QTcpServer(parent)
        , m_slots(kMaxConnections, kMaxPerAddress)
    {
    }

    // The request on the socket has been answered. One the page admitted keeps its slot and has
    // the deadline again for its next request; any other is closed once its answer is sent, and
    // one whose client does not read its answers is closed at once.
    void answered(QTcpSocket *socket, bool admitted)
    {
        if (socket->bytesToWrite() > kMaxUnsentBytes) {
            closeNow(socket);
            return;
        }
        if (!admitted) {
            socket->disconnectFromHost();
            return;
        }
        m_slots.confirm(socket);
        if (auto *deadline = socket->findChild<QTimer *>(kDeadline, Qt::FindDirectChildrenOnly))
            deadline->start();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(static_cast<int>(descriptor));
            delete socket;
            return;
        }
        if (QObject *displaced = m_slots.admit(socket, addressKey(socket->peerAddress())))
            closeNow(static_cast<QTcpSocket *>(displaced));
        connect(socket, &QObject::destroyed, this, [this, socket] { m_slots.release(socket); });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        socket->setReadBufferSize(kMaxRequestBytes);
        auto *deadline = new QTimer(socket);
        deadline->setObjectName(kDeadline);
        deadline->setSingleShot(true);
        deadline->setTimerType(Qt::PreciseTimer);
        deadline->setInterval(kRequestDeadlineMs);
        connect(deadline, &QTimer::timeout, socket, [socket] { closeNow(socket); });
        deadline->start();
        addPendingConnection(socket);
    }

private:
    ConnectionSlots m_slots;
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
        m_front = server;
        return {};
    }
    quint16 port() const { return m_front ? m_front->serverPort() : 0; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        m_front->answered(socket, answer(request, socket));
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override { }

private:
    // Answers the request; false when it was refused for its token or its host.
    bool answer(const QHttpServerRequest &request, QTcpSocket *socket) const
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        const QString authorization = QString::fromLatin1(request.value("authorization"));
        const QString queryToken =
            request.query().queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        if (!m_settings.admits(authorization, queryToken)) {
            reply(responder, Status::Unauthorized, kPlainText, "Zugang nur mit Token\n",
                {{"WWW-Authenticate", "Bearer realm=\"Telvarin\""}, kClose});
            return false;
        }
        if (!m_settings.answersHost(QString::fromLatin1(request.value("host")))) {
            reply(responder, Status::MisdirectedRequest, kPlainText,
                "Ohne Token nur unter localhost, 127.0.0.1, [::1] oder der eingestellten "
                "Adresse\n",
                {kClose});
            return false;
        }
        const QString path = request.url().path();
        const auto resource = std::find_if(m_resources.cbegin(), m_resources.cend(),
            [&path](const Resource &r) { return path == QLatin1String(r.path); });
        const auto method = request.method();
        if (resource == m_resources.cend())
            reply(responder, Status::NotFound, kPlainText, "Nicht gefunden\n");
        else if (method == QHttpServerRequest::Method::Get)
            reply(responder, Status::Ok, resource->contentType, resource->content());
        else if (method == QHttpServerRequest::Method::Head)
            reply(responder, Status::Ok, resource->contentType, resource->content(), {}, false);
        else
            reply(responder, Status::MethodNotAllowed, kPlainText, "Nur GET und HEAD\n",
                {{"Allow", "GET, HEAD"}});
        return true;
    }

    static QByteArray page()
    {
        QFile file(QStringLiteral(":/status/StatusPage.html"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void reply(QHttpServerResponder &responder, Status status, const QByteArray &contentType,
        const QByteArray &body, const QList<Header> &extraHeaders = {}, bool withBody = true)
    {
        responder.writeStatusLine(status);
        responder.writeHeader("Content-Type", contentType);
        responder.writeHeader("Cache-Control", "no-store");
        responder.writeHeader("X-Content-Type-Options", "nosniff");
        responder.writeHeader("Referrer-Policy", "no-referrer");
        responder.writeHeader("Content-Security-Policy", kContentSecurityPolicy);
        for (const auto &[name, value] : extraHeaders)
            responder.writeHeader(name, value);
        responder.writeHeader("Content-Length", QByteArray::number(body.size()));
        // HEAD: the head that GET would send, the end of the header lines, and nothing more.
        responder.writeBody(withBody ? body : QByteArray());
    }

    const StatusPageSettings m_settings;
    const QByteArray m_page;
    const std::array<Resource, 3> m_resources;
    BoundedTcpServer *m_front = nullptr; // a child, while it listens
};

StatusPage::StatusPage(const StatusReport &report, std::chrono::milliseconds retryInterval)
    : m_report(report)
{
    m_retry.setInterval(retryInterval);
    QObject::connect(&m_retry, &QTimer::timeout, &m_retry, [this] { retry(); });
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
    m_wanted = reading.settings;
    if (const QString failure = listen(*m_wanted); !failure.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Statusseite: %1, Port %2 nicht verfügbar (%3), "
                                               "neuer Versuch alle %4 s")
                                    .arg(m_wanted->address)
                                    .arg(m_wanted->port)
                                    .arg(failure)
                                    .arg(m_retry.intervalAsDuration().count() / 1000);
        m_retry.start();
    }
}

void StatusPage::retry()
{
    if (!listen(*m_wanted).isEmpty())
        return;
    m_retry.stop();
    qInfo().noquote() << QStringLiteral("Statusseite: %1, Port %2 jetzt verfügbar")
                             .arg(m_wanted->address)
                             .arg(m_wanted->port);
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
