#pragma once

#include "commissioning/CheckReport.h"

#include <chrono>

class NetworkReach;
struct LineAddress;

// Whether the serial device server that a port number names answers (tcp://host:port,
// rfc2217://host:port): its name resolves and it takes a TCP connection within the bound, which
// is closed again at once, nothing sent. For RFC 2217 the port's settings are shown, since the
// program sets them on the far port; a raw server keeps its own.
class NetworkLineCheck
{
public:
    NetworkLineCheck(NetworkReach &reach, std::chrono::milliseconds bound);

    // port: "COM<n> = <address>"; settings: what the port's settings say, for RFC 2217.
    Finding run(const QString &port, const LineAddress &address, const QString &settings) const;

private:
    NetworkReach &m_reach;
    const std::chrono::milliseconds m_bound;
};
