/*
 * Splits host[:port] and decides how a configured SIP host is reached. directAddress returns an
 * address from getaddrinfo only for a name, not for an address, and only when the name has a port
 * or has no SRV records for the transport. In every other case it leaves the lookup to the caller.
 * resolves answers yes for an address, for a name with SRV records, and for a name the system
 * resolves. Both go through splitHostPort and the same SRV query.
 */
#include "l2/HostLookup.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sys/socket.h>

HostPort splitHostPort(std::string_view text)
{
    // "[::1]:5060" gives host "::1" and port "5060". An unclosed "[::1" takes everything after the
    // bracket as the host and has no port.
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        const std::string_view rest =
            close == std::string_view::npos ? std::string_view {} : text.substr(close + 1);
        return {
            std::string(text.substr(1, close == std::string_view::npos ? text.size() : close - 1)),
            std::string(rest.starts_with(':') ? rest.substr(1) : std::string_view {})};
    }
    // Without brackets the first colon splits: a bare "::1" gives an empty host and the port ":1".
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return {std::string(text), {}};
    return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

namespace {

bool isAddress(const std::string &host)
{
    // A buffer sized for an IPv6 address also holds an IPv4 one.
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1
           || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Whether DNS holds SRV records of SIP over the transport for the name.
bool hasSrv(const std::string &host, std::string_view transport)
{
    // Each query has a resolver state of its own, with one retry and a one-second retransmission
    // interval to keep the wait short.
    struct __res_state state = {};
    if (::res_ninit(&state) != 0)
        return false;
    state.retrans = 1;
    state.retry = 1;
    // Host "pbx.example" over "udp" gives "_sip._udp.pbx.example".
    const std::string name = "_sip._" + std::string(transport) + '.' + host;
    unsigned char answer[NS_PACKETSZ];
    const int length = ::res_nquery(&state, name.c_str(), ns_c_in, ns_t_srv, answer, sizeof answer);
    ::res_nclose(&state);
    // Only a successful answer counts; its records are not read.
    return length > 0;
}

} // namespace

std::optional<std::string> directAddress(std::string_view hostPort, std::string_view transport)
{
    const HostPort target = splitHostPort(hostPort);
    if (target.host.empty() || isAddress(target.host))
        return std::nullopt;
    // SRV records are looked for only when no port is given.
    if (target.port.empty() && hasSrv(target.host, transport))
        return std::nullopt;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // The socket type keeps getaddrinfo from returning one entry per socket type for the same
    // address.
    hints.ai_socktype = transport == "udp" ? SOCK_DGRAM : SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(target.host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    // Only the first result is used; its address field is picked by family.
    const void *address =
        found->ai_family == AF_INET6
            ? static_cast<const void *>(
                &reinterpret_cast<const sockaddr_in6 *>(found->ai_addr)->sin6_addr)
            : static_cast<const void *>(
                &reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr);
    const bool v6 = found->ai_family == AF_INET6;
    const bool written = ::inet_ntop(found->ai_family, address, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    if (!written)
        return std::nullopt;
    std::string result = v6 ? '[' + std::string(text) + ']' : std::string(text);
    return target.port.empty() ? result : result + ':' + target.port;
}

bool resolves(std::string_view hostPort, std::string_view transport)
{
    const HostPort target = splitHostPort(hostPort);
    if (target.host.empty())
        return false;
    if (isAddress(target.host) || hasSrv(target.host, transport))
        return true;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    addrinfo *found = nullptr;
    const bool resolved = ::getaddrinfo(target.host.c_str(), nullptr, &hints, &found) == 0;
    // The list is freed only when one was returned; the answer rests on getaddrinfo's return code
    // alone.
    if (found)
        ::freeaddrinfo(found);
    return resolved;
}
