#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The serial port to the nurse-call system, as the core uses it. Every member that can fail
// says so and leaves the reason in errorText(); a failure is never fatal to the object.
class SerialPort : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Port number 1 to 16; set before opening, read back to be saved.
    virtual bool setCommPort(int number) = 0;
    virtual int commPort() const = 0;

    // Line settings "speed,parity,data bits,stop bits", e.g. "9600,n,8,1"; read back verbatim.
    virtual bool setSettings(const QString &settings) = 0;
    virtual QString settings() const = 0;

    // 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both.
    virtual bool setHandshaking(int mode) = 0;
    virtual int handshaking() const = 0;

    virtual bool setPortOpen(bool open) = 0;
    virtual bool portOpen() const = 0;

    // Every byte waiting, removed from the port.
    virtual QByteArray input() = 0;
    // Queues bytes for sending. Closing the port gives what is queued about a second to leave
    // and discards the rest, so a line stalled by its flow control never holds up the close.
    virtual bool output(const QByteArray &bytes) = 0;
    // Bytes not yet sent.
    virtual int outBufferCount() const = 0;

    virtual QString errorText() const = 0;

signals:
    // Bytes are waiting; raised on the user-interface thread.
    void dataReceived();
    // The open port has failed (an adapter pulled, the far end of the line gone) and is
    // closed now; the reason is also in errorText(). A later open may succeed.
    void portLost(const QString &reason);
};
