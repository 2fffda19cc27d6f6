#include "platform/Libcapi20.h"

#include <QtEndian>

#include <capi20.h>

#include <algorithm>
#include <array>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

constexpr qsizetype kHeaderBytes = 8;
constexpr unsigned kSmallestReceiveBuffer = 2048;

unsigned totalLength(const unsigned char *message)
{
    return qFromLittleEndian<quint16>(message);
}

} // namespace

unsigned Libcapi20::capi20_register(
    unsigned maxLogicalConnection, unsigned maxBDataBlocks, unsigned maxBDataLen, unsigned &applId)
{
    const unsigned result =
        ::capi20_register(maxLogicalConnection, maxBDataBlocks, maxBDataLen, &applId);
    // With a remote controller the messages travel over TCP: send each at once instead of
    // holding a small one back until the previous one is acknowledged (up to 40 ms).
    if (result == CapiNoError) {
        const int fd = ::capi20_fileno(applId);
        const int on = 1;
        if (fd >= 0)
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on); // not a socket: no-op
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
