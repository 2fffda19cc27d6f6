#pragma once

#include "platform/LineSettings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

// One way of reaching the nurse-call line: a local device, or a serial device server over the
// network. It lives on the reader thread of its port, which alone opens, uses and closes it;
// nothing of it waits longer than its bounds. Each opening of the port makes a new end: made
// on the main thread without a parent and moved to the reader thread before its first use, it
// takes only its child objects along (create sockets and timers as its children, or in open()).
class LineEnd : public QObject
{
    Q_OBJECT
public:
    // The modem lines as the line reports them.
    struct ModemLines
    {
        bool cd = false;
        bool cts = false;
        bool dsr = false;
    };

    using QObject::QObject;

    // Opens the line. A local device is open, or has failed with the reason in *error, when
    // this returns; a line over the network starts its connection here (name resolution
    // included, never blocking) and reports connected() or failed() later.
    virtual bool open(QString *error) = 0;
    // Whether the line is open and reaches its far end.
    virtual bool isConnected() const = 0;
    // Gives what is queued up to the bound to leave, then closes; what is left is discarded.
    virtual void close(std::chrono::milliseconds drain) = 0;

    // Speed, line format and flow control (0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both) for the open
    // line, also while a network line is still connecting (set once it is connected).
    virtual bool apply(const LineSettings &settings, int handshaking, QString *error) = 0;
    virtual bool setDtr(bool on, QString *error) = 0;
    // Nothing, with the reason in *error, when the lines cannot be read.
    virtual std::optional<ModemLines> modemLines(QString *error) = 0;

    // Every data byte received since the last call; the protocol bytes of a network line are
    // taken out.
    virtual QByteArray read() = 0;
    // Hands the bytes to the line at once as far as it takes them, and queues the rest; false
    // when the line has failed (failed() is raised then). The queue is bounded: a line that
    // takes nothing for long fails rather than hold ever more bytes.
    virtual bool write(QByteArrayView bytes) = 0;
    // Bytes queued that have not left yet.
    virtual qint64 pendingOutput() const = 0;
    // A look at the open line without waiting (a device hung up, a descriptor that is not its
    // own any more): the reason when it has failed, and it is then closed; nothing when it
    // works.
    virtual std::optional<QString> check() = 0;

signals:
    void readyRead();
    // A network line's connection is made; a local device does not raise it.
    void connected();
    // The line failed (refused, dropped, timed out, read or write failed) and is closed now.
    void failed(const QString &reason);
};
