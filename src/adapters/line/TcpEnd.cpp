#include "adapters/line/TcpEnd.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// A peer that is gone is noticed by keep-alive after 10 s of silence and 4 probes 5 s apart;
// data it does not acknowledge fails the connection after 30 s. Segments leave at once, so an
// acknowledgement to the nurse-call system is not held back.
struct SocketOption
{
    int level;
    int name;
    int value;
};
constexpr SocketOption kSocketOptions[] = {
    {SOL_SOCKET, SO_KEEPALIVE, 1},
    {IPPROTO_TCP, TCP_KEEPIDLE, 10},
    {IPPROTO_TCP, TCP_KEEPINTVL, 5},
    {IPPROTO_TCP, TCP_KEEPCNT, 4},
    {IPPROTO_TCP, TCP_USER_TIMEOUT, 30000},
    {IPPROTO_TCP, TCP_NODELAY, 1},
};

// Nothing, or why an option could not be set.
std::optional<QString> setSocketOptions(qintptr descriptor)
{
    for (const SocketOption &option : kSocketOptions) {
        if (::setsockopt(
                int(descriptor), option.level, option.name, &option.value, sizeof option.value)
            != 0)
            return qt_error_string(errno);
    }
    return std::nullopt;
}

} // namespace

TcpEnd::TcpEnd(
    const QString &host, quint16 port, std::chrono::milliseconds connectBound, QObject *parent)
    : LineEnd(parent)
    , m_host(host)
    , m_port(port)
    , m_farEnd(
          QStringLiteral("%1:%2").arg(host.contains(u':') ? u'[' + host + u']' : host).arg(port))
    , m_connectBound(connectBound)
    , m_connectTimer(this)
{
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("Verbindung zu %1 nicht hergestellt (Zeitüberschreitung)")
                 .arg(m_farEnd));
    });
}

bool TcpEnd::open(QString * /*error*/)
{
    // A connection is made later or fails later: nothing here can fail at once.
    drop();
    m_failure.reset();
    m_sinceWrite.invalidate();
    m_socket = new QTcpSocket(this);
    m_socket->setProxy(QNetworkProxy::NoProxy); // the device server is reached directly
    m_socket->setReadBufferSize(kReadBuffer);
    connect(m_socket, &QTcpSocket::connected, this, &TcpEnd::onConnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TcpEnd::onError);
    connect(m_socket, &QTcpSocket::disconnected, this,
        [this] { fail(QStringLiteral("Verbindung zu %1 getrennt").arg(m_farEnd)); });
    connect(m_socket, &QTcpSocket::readyRead, this, &LineEnd::readyRead);
    m_connectTimer.start(m_connectBound);
    m_socket->connectToHost(m_host, m_port);
    return true;
}

void TcpEnd::onConnected()
{
    m_connectTimer.stop();
    if (const auto why = setSocketOptions(m_socket->socketDescriptor())) {
        fail(QStringLiteral("Verbindung zu %1: TCP-Optionen nicht setzbar (%2)")
                 .arg(m_farEnd, *why));
        return;
    }
    emit connected();
}

void TcpEnd::onError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        fail(QStringLiteral("Verbindung zu %1 abgelehnt").arg(m_farEnd));
        return;
    case QAbstractSocket::HostNotFoundError:
        fail(QStringLiteral("Name %1 nicht auflösbar").arg(m_host));
        return;
    case QAbstractSocket::RemoteHostClosedError:
        fail(QStringLiteral("Verbindung zu %1 getrennt").arg(m_farEnd));
        return;
    default: break;
    }
    const QString what = m_connectTimer.isActive() ? QStringLiteral("nicht hergestellt")
                                                   : QStringLiteral("unterbrochen");
    fail(QStringLiteral("Verbindung zu %1 %2 (%3)").arg(m_farEnd, what, m_socket->errorString()));
}

void TcpEnd::fail(const QString &reason)
{
    if (m_socket == nullptr)
        return;
    drop();
    m_failure = reason;
    emit failed(reason);
}

void TcpEnd::drop()
{
    m_connectTimer.stop();
    if (m_socket == nullptr)
        return;
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    // Its own signals may be on the way out (this may run inside one of them): it goes once
    // they are done, and tells this end nothing more.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

bool TcpEnd::isConnected() const
{
    return m_socket != nullptr && m_socket->state() == QAbstractSocket::ConnectedState;
}

void TcpEnd::close(std::chrono::milliseconds drain)
{
    m_failure.reset();
    if (isConnected()) {
        m_socket->disconnect(this); // a failure while it drains is no news any more
        const QDeadlineTimer deadline(drain);
        while (m_socket->bytesToWrite() > 0 && !deadline.hasExpired()
               && m_socket->waitForBytesWritten(int(deadline.remainingTime()))) { }
        if (m_sinceWrite.isValid()) {
            const qint64 grace = std::min<qint64>(
                kFarEndGrace.count() - m_sinceWrite.elapsed(), deadline.remainingTime());
            if (grace > 0)
                QThread::msleep(static_cast<unsigned long>(grace));
        }
    }
    drop();
}

bool TcpEnd::apply(const LineSettings & /*settings*/, int /*handshaking*/, QString * /*error*/)
{
    return true; // the device server's port is set up on the device server
}

bool TcpEnd::setDtr(bool /*on*/, QString * /*error*/)
{
    return true; // nothing on the connection carries it
}

std::optional<LineEnd::ModemLines> TcpEnd::modemLines(QString *error)
{
    if (error != nullptr)
        *error = QStringLiteral("Die Leitung tcp://%1 meldet keine Modemleitungen").arg(m_farEnd);
    return std::nullopt;
}

QByteArray TcpEnd::read()
{
    return m_socket != nullptr ? m_socket->readAll() : QByteArray();
}

bool TcpEnd::write(QByteArrayView bytes)
{
    if (m_socket == nullptr)
        return false;
    // While the connection is being made, the socket keeps the bytes for it.
    if (m_socket->write(bytes.data(), bytes.size()) != bytes.size()) {
        fail(QStringLiteral("Verbindung zu %1: Senden fehlgeschlagen (%2)")
                 .arg(m_farEnd, m_socket->errorString()));
        return false;
    }
    m_sinceWrite.start();
    if (isConnected())
        m_socket->flush(); // a failure here is reported by the socket
    if (m_socket != nullptr && m_socket->bytesToWrite() > kMaxPendingOutput) {
        fail(QStringLiteral("Sendepuffer der Verbindung zu %1 voll (%2 Bytes nicht gesendet)")
                 .arg(m_farEnd)
                 .arg(m_socket->bytesToWrite()));
    }
    return m_socket != nullptr;
}

qint64 TcpEnd::pendingOutput() const
{
    return m_socket != nullptr ? m_socket->bytesToWrite() : 0;
}

std::optional<QString> TcpEnd::check()
{
    // A socket gone quietly (no error raised for it) counts as dropped.
    if (m_socket != nullptr && !m_connectTimer.isActive()
        && m_socket->state() != QAbstractSocket::ConnectedState)
        fail(QStringLiteral("Verbindung zu %1 getrennt").arg(m_farEnd));
    return m_failure;
}
