#include "adapters/Libcapi20.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <capi20.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

constexpr qsizetype kHeaderBytes = 8;
constexpr unsigned kSmallestReceiveBuffer = 2048;
// libcapi20 has no code of its own for a remote controller that closed the connection.
constexpr unsigned kControllerGone = 0x1109; // CAPI not installed
// A silent peer: probed after 20 s without traffic, every 5 s, given up after 4 probes; a
// message not acknowledged within 30 s ends the connection.
constexpr int kKeepAliveIdleSeconds = 20;
constexpr int kKeepAliveIntervalSeconds = 5;
constexpr int kKeepAliveProbes = 4;
constexpr int kUnacknowledgedMs = 30000;
// A controller that answers at all accepts a registration within milliseconds.
constexpr std::chrono::milliseconds kRegistrationWait(300);

unsigned totalLength(const unsigned char *message)
{
    return qFromLittleEndian<quint16>(message);
}

void setOption(int fd, int level, int name, int value)
{
    ::setsockopt(fd, level, name, &value, sizeof value); // not a socket (local device): no-op
}

// The remote connection has ended: its socket reads as closed or failed. A local device is no
// socket and never reads so.
bool connectionEnded(int fd)
{
    if (fd < 0)
        return false;
    char byte = 0;
    const ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0)
        return true;
    return peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR
           && errno != ENOTSOCK;
}

} // namespace

QStringList Libcapi20::missingConfiguration() const
{
    QStringList places;
    if (const QString home = qEnvironmentVariable("HOME"); !home.isEmpty())
        places << QDir(home).filePath(QStringLiteral(".capi20rc"));
    places << QStringLiteral("/etc/capi20.conf") << QStringLiteral("/dev/capi20")
           << QStringLiteral("/dev/isdn/capi20");
    const bool found = std::any_of(places.cbegin(), places.cend(),
        [](const QString &place) { return QFileInfo::exists(place); });
    return found ? QStringList() : places;
}

unsigned Libcapi20::capi20_register(
    unsigned maxLogicalConnection, unsigned maxBDataBlocks, unsigned maxBDataLen, unsigned &applId)
{
    applId = 0;
    // A new registration is waited for briefly; one found under way only looked at.
    std::chrono::milliseconds wait(0);
    if (!m_registration.valid()) {
        wait = kRegistrationWait;
        std::promise<std::pair<unsigned, unsigned>> registered;
        m_registration = registered.get_future();
        std::thread([registered = std::move(registered), maxLogicalConnection, maxBDataBlocks,
                        maxBDataLen]() mutable {
            unsigned id = 0;
            const unsigned result =
                ::capi20_register(maxLogicalConnection, maxBDataBlocks, maxBDataLen, &id);
            registered.set_value({result, id});
        }).detach();
    }
    if (m_registration.wait_for(wait) != std::future_status::ready)
        return kRegistrationPending;
    const auto [result, id] = m_registration.get();
    if (result != CapiNoError)
        return result;
    applId = id;
    const int fd = ::capi20_fileno(applId);
    if (fd >= 0) {
        // With a remote controller the messages travel over TCP: send each at once instead of
        // holding a small one back until the previous one is acknowledged (up to 40 ms).
        setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
        setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
        setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleSeconds);
        setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalSeconds);
        setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbes);
        setOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, kUnacknowledgedMs);
    }
    return result;
}

unsigned Libcapi20::capi20_put_message(unsigned applId, const QByteArray &message)
{
    // libcapi20 copies SEND_BUFSIZ bytes from the caller's buffer whatever the message's length.
    std::array<unsigned char, SEND_BUFSIZ> buffer {};
    if (message.size() > qsizetype(buffer.size()))
        return CapiMsgOSResourceErr;
    std::copy(message.cbegin(), message.cend(), buffer.begin());
    if (message.size() < kHeaderBytes || totalLength(buffer.data()) != unsigned(message.size()))
        return CapiIllCmdOrSubcmdOrMsgToSmall;
    return ::capi20_put_message(applId, buffer.data());
}

unsigned Libcapi20::capi20_get_message(unsigned applId, QByteArray &message)
{
    timeval noWait {0, 0};
    if (const unsigned waiting = ::capi20_waitformessage(applId, &noWait); waiting != CapiNoError)
        return waiting;
    unsigned char *received = nullptr;
    const unsigned result = ::capi20_get_message(applId, &received);
    // libcapi20's remote module reads a closed connection as an empty queue, although the
    // wait above found the socket readable.
    if (result == CapiReceiveQueueEmpty && connectionEnded(::capi20_fileno(applId)))
        return kControllerGone;
    if (result != CapiNoError)
        return result;
    if (received == nullptr)
        return CapiMsgOSResourceErr;
    const unsigned length = std::min(totalLength(received), kSmallestReceiveBuffer);
    message = QByteArray(reinterpret_cast<const char *>(received), qsizetype(length));
    return CapiNoError;
}

unsigned Libcapi20::capi20_release(unsigned applId)
{
    return ::capi20_release(applId);
}
