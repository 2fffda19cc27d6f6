#pragma once

// A GET on the program's status page, for the end-to-end tests.

#include "e2e/ProgramRig.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace e2e {

// The body of a GET on 127.0.0.1:port; empty when no answer came in time.
inline QByteArray httpGet(quint16 port, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(kWaitMs))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(kWaitMs))
        reply += socket.readAll();
    reply += socket.readAll();
    const qsizetype body = reply.indexOf("\r\n\r\n");
    return body < 0 ? QByteArray() : reply.mid(body + 4);
}

} // namespace e2e
