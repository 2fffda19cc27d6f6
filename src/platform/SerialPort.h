#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

// The serial port to the nurse-call system, as the core uses it. Every member that can fail
// says so and leaves the reason in errorNumber() and errorText(); a failure is never fatal to
// the object.
class SerialPort : public QObject
{
    Q_OBJECT
public:
    // The numbers of the port's errors.
    enum Error {
        NoError = 0,
        InvalidPropertyValue = 380, // a value outside the member's range
        PortOpen = 8000, // not while the port is open
        InvalidPortNumber = 8002,
        PortNotAvailable = 8005, // the device is missing or busy
        SettingFailed = 8015, // the device refuses the setting
        PortNotOpen = 8018, // only while the port is open
        DeviceError = 8020, // the device failed while open
    };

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
    // The sizes of the receive and send buffers; the send buffer's size serves as a chunk size.
    virtual int inBufferSize() const = 0;
    virtual int outBufferSize() const = 0;

    // How many bytes input() returns at most; 0 for all that are waiting.
    virtual bool setInputLen(int length) = 0;
    virtual int inputLen() const = 0;
    // How many bytes must be waiting before dataReceived is raised; 0 raises it never.
    virtual bool setRThreshold(int count) = 0;
    virtual int rThreshold() const = 0;
    // The send threshold; nothing of the program waits for the send notification.
    virtual bool setSThreshold(int count) = 0;
    virtual int sThreshold() const = 0;
    // The character that stands for a byte received with a parity error; empty for none.
    virtual bool setParityReplace(const QString &character) = 0;
    virtual QString parityReplace() const = 0;
    // Whether the DTR line is raised while the port is open.
    virtual bool setDtrEnable(bool enable) = 0;
    virtual bool dtrEnable() const = 0;
    // The modem lines CD, CTS and DSR; nothing when they cannot be read (the port closed).
    virtual std::optional<bool> cdHolding() = 0;
    virtual std::optional<bool> ctsHolding() = 0;
    virtual std::optional<bool> dsrHolding() = 0;

    // Looks at the open port's device without waiting: a device that has hung up, failed, or
    // whose descriptor was closed or now names another file is given up with portLost, as
    // when a read or a write fails. Nothing happens while the port is closed.
    virtual void checkDevice() = 0;

    // A port that reads its line on a thread of its own answers the selection sequence there,
    // with ACK, as soon as its last byte is read. The receive engine tells it after every
    // change how its receive buffer ends and whether it answers a selection now.
    virtual void watchSelections(const QByteArray &buffered, bool answering) = 0;
    // Whether the last input() ended with a selection that the port has answered itself.
    virtual bool selectionAnswered() const = 0;

    // Whether the open port reaches the nurse-call line: at once for a local device; for a
    // line over the network once its connection is made (connected is raised then).
    virtual bool portConnected() const = 0;

    virtual int errorNumber() const = 0;
    virtual QString errorText() const = 0;

signals:
    // Bytes are waiting; raised on the user-interface thread.
    void dataReceived();
    // The open port has failed (an adapter pulled, the far end of the line gone, a read or a
    // write failed, its descriptor lost) and is closed now; the reason is also in
    // errorText(). A later open may succeed.
    void portLost(const QString &reason);
    // The open port's connection to a line over the network is made.
    void connected();
};
