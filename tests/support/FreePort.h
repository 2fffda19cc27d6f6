#pragma once

#include <QHostAddress>
#include <QTcpServer>

// A TCP port of 127.0.0.1 that nobody listens on just now; 0 when there is none.
inline quint16 freeTcpPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}
