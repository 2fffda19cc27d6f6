#include "adapters/CapiRegistrationRun.h"

#include <capi20.h>

#include <utility>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace {

// A silent peer: probed after 20 s without traffic, every 5 s, given up after 4 probes; a
// message not acknowledged within 30 s ends the connection.
constexpr int kKeepAliveIdleSeconds = 20;
constexpr int kKeepAliveIntervalSeconds = 5;
constexpr int kKeepAliveProbes = 4;
constexpr int kUnacknowledgedMs = 30000;
// libcapi20 waits for the controller's answer to a release, and a message may find the send
// buffer full: neither may hold the event loop longer than this.
constexpr suseconds_t kBlockingCallMicroseconds = 500000;

void setOption(int fd, int level, int name, int value)
{
    ::setsockopt(fd, level, name, &value, sizeof value); // not a socket (local device): no-op
}

void setTimeout(int fd, int name)
{
    const timeval limit {0, kBlockingCallMicroseconds};
    ::setsockopt(fd, SOL_SOCKET, name, &limit, sizeof limit);
}

void tune(int fd)
{
    // libcapi20 opens it without close-on-exec: a program started meanwhile (the line-2
    // dialler) would hold the connection open after we closed it.
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    // With a remote controller the messages travel over TCP: send each at once instead of
    // holding a small one back until the previous one is acknowledged (up to 40 ms).
    setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleSeconds);
    setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalSeconds);
    setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbes);
    setOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, kUnacknowledgedMs);
    setTimeout(fd, SO_RCVTIMEO);
    setTimeout(fd, SO_SNDTIMEO);
}

} // namespace

CapiRegistrationRun::CapiRegistrationRun(
    std::shared_ptr<DetachedCall> call, std::shared_ptr<Outcome> outcome)
    : m_call(std::move(call))
    , m_outcome(std::move(outcome))
{
}

std::optional<CapiRegistrationRun> CapiRegistrationRun::start(
    unsigned maxLogicalConnection, unsigned maxBDataBlocks, unsigned maxBDataLen)
{
    auto outcome = std::make_shared<Outcome>();
    std::shared_ptr<DetachedCall> call =
        DetachedCall::start([outcome, maxLogicalConnection, maxBDataBlocks, maxBDataLen] {
            const std::vector<int> openBefore = CapiConnection::openDescriptors();
            unsigned applId = 0;
            outcome->result =
                ::capi20_register(maxLogicalConnection, maxBDataBlocks, maxBDataLen, &applId);
            if (outcome->result != CapiNoError)
                return;
            outcome->connection = CapiConnection::registered(applId, openBefore);
            if (outcome->connection)
                tune(outcome->connection->fd);
        });
    if (!call)
        return std::nullopt;
    return CapiRegistrationRun(std::move(call), std::move(outcome));
}

std::optional<CapiRegistrationRun::Outcome> CapiRegistrationRun::outcome(
    std::chrono::milliseconds wait) const
{
    if (!m_call->ended(wait))
        return std::nullopt;
    return *m_outcome;
}
