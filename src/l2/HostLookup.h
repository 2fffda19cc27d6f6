#pragma once

#include <optional>
#include <string>
#include <string_view>

struct HostPort
{
    std::string host; // an IPv6 address without its brackets
    std::string port; // empty: none given
};

// host[:port] or [IPv6 address][:port] taken apart.
HostPort splitHostPort(std::string_view text);

// Where requests for a configured host[:port] go when l2 looks the name up itself. sofia-sip's
// resolver asks DNS alone, so a name from /etc/hosts (or any name on a voice LAN without DNS)
// would never be found. A name with a port, or one without SRV records for the transport
// ("udp", "tcp"), is looked up with getaddrinfo (/etc/hosts, then DNS, as the system is set
// up); its first address comes back as address[:port], an IPv6 address in brackets. Nothing
// for an address, for a name whose SRV records sofia follows itself, or for a name not found
// (sofia tries it then). DNS is asked once, with a short timeout.
std::optional<std::string> directAddress(std::string_view hostPort, std::string_view transport);

// Whether the host of host[:port] can be found at all: it is an address, DNS holds SRV records
// of SIP over the transport for it, or the system resolves it (/etc/hosts, then DNS).
bool resolves(std::string_view hostPort, std::string_view transport);
