/*
 * Tries one TCP connection and reports how it ended: connected, with the peer's address; timed
 * out; refused; name unknown; or another error's text.
 */
#include "adapters/QtNetworkReach.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

namespace {

QString addressText(const QHostAddress &address, quint16 port)
{
    // An IPv6 peer is bracketed so the port stays separable: ::1 and 80 give "[::1]:80".
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + address.toString() + u']'
                             : address.toString();
    return host + u':' + QString::number(port);
}

} // namespace

NetworkReach::Result QtNetworkReach::reach(
    const QString &host, quint16 port, std::chrono::milliseconds bound)
{
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    QEventLoop loop;
    bool over = false;
    // A connection, an error or the timer each end the loop; over records that one has already
    // happened, so the loop is not entered after it.
    const auto end = [&] {
        over = true;
        loop.quit();
    };
    QObject::connect(&socket, &QTcpSocket::connected, &loop, end);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, end);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, end);
    limit.start(bound);
    socket.connectToHost(host, port);
    // A numeric address may fail at once, before the loop runs.
    if (!over && socket.state() != QAbstractSocket::UnconnectedState)
        loop.exec();

    Result result;
    if (socket.state() == QAbstractSocket::ConnectedState) {
        result.end = Result::End::Connected;
        result.peer = addressText(socket.peerAddress(), socket.peerPort());
    } else if (socket.state() != QAbstractSocket::UnconnectedState) {
        result.end = Result::End::TimedOut;
    } else {
        switch (socket.error()) {
        case QAbstractSocket::HostNotFoundError: result.end = Result::End::NameUnknown; break;
        case QAbstractSocket::ConnectionRefusedError: result.end = Result::End::Refused; break;
        case QAbstractSocket::SocketTimeoutError: result.end = Result::End::TimedOut; break;
        // Any other error leaves end at Result's default and carries only the socket's error text.
        default: result.reason = socket.errorString(); break;
        }
    }
    // Drops the connection at once, without waiting to send anything.
    socket.abort();
    return result;
}
