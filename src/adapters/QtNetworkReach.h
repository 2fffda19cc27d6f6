#pragma once

#include "platform/NetworkReach.h"

// Reaches a server with a QTcpSocket, past no proxy, on a local event loop that the bound ends.
class QtNetworkReach final : public NetworkReach
{
public:
    Result reach(const QString &host, quint16 port, std::chrono::milliseconds bound) override;
};
