#pragma once

#include <QString>

#include <chrono>

// Whether a server answers at a network address: its name is resolved and a TCP connection
// made, then closed again at once without a byte sent.
class NetworkReach
{
public:
    struct Result
    {
        enum class End { Connected, NameUnknown, Refused, TimedOut, Failed };
        End end = End::Failed;
        QString peer; // Connected: the address reached, e.g. "10.1.2.3:4001"
        QString reason; // Failed: the system's words
    };

    virtual ~NetworkReach() = default;

    // Waits at most the bound, the name's resolution included.
    virtual Result reach(const QString &host, quint16 port, std::chrono::milliseconds bound) = 0;
};
