#pragma once

// A GET on the program's status page, for the end-to-end tests.

#include "e2e/ProgramRig.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace e2e {

// The body of a GET on 127.0.0.1:port; empty when no answer came in time. The answer ends with
// its Content-Length (the page may keep the connection for the next request), or else where the
// page closes the connection.
inline QByteArray httpGet(quint16 port, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(kWaitMs))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    const auto complete = [&reply] {
        const qsizetype body = reply.indexOf("\r\n\r\n");
        if (body < 0)
            return false;
        for (const QByteArray &line : reply.left(body).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                return reply.size() - body - 4 >= line.mid(15).trimmed().toLongLong();
        }
        return false;
    };
    while (!complete() && socket.waitForReadyRead(kWaitMs))
        reply += socket.readAll();
    reply += socket.readAll();
    const qsizetype body = reply.indexOf("\r\n\r\n");
    return body < 0 ? QByteArray() : reply.mid(body + 4);
}

} // namespace e2e
