#pragma once

#include "adapters/line/LineEnd.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

// The nurse-call line as a raw TCP connection to a serial device server in its "TCP server"
// mode: the bytes of the line, nothing else. The device server's port is set up on the device
// server; the line settings given here are accepted and left alone, and the modem lines are not
// known. The connection is watched by TCP keep-alive, and data the far end does not acknowledge
// fails it, both within about 30 s.
class TcpEnd : public LineEnd
{
    Q_OBJECT
public:
    // How long a connection may take to be made, name resolution included.
    static constexpr std::chrono::milliseconds kConnectBound {10000};
    // Output queued beyond what the system takes at most; more fails the line.
    static constexpr qint64 kMaxPendingOutput = 64 * 1024;
    // Received bytes held until read at most; beyond it, TCP holds the far end back.
    static constexpr qint64 kReadBuffer = 64 * 1024;
    // How long a close leaves the connection up after the last bytes sent, within its drain, so
    // that the device server can pass them on to its port: ser2net ends its port with the
    // connection and drops what it has not written to it yet (the ACK after a record, which the
    // port's close follows at once).
    static constexpr std::chrono::milliseconds kFarEndGrace {200};

    TcpEnd(const QString &host, quint16 port,
        std::chrono::milliseconds connectBound = kConnectBound, QObject *parent = nullptr);

    bool open(QString *error) override;
    bool isConnected() const override;
    void close(std::chrono::milliseconds drain) override;
    bool apply(const LineSettings &settings, int handshaking, QString *error) override;
    bool setDtr(bool on, QString *error) override;
    std::optional<ModemLines> modemLines(QString *error) override;
    QByteArray read() override;
    bool write(QByteArrayView bytes) override;
    qint64 pendingOutput() const override;
    std::optional<QString> check() override;

    // "host:port" as the operator's texts name it (an IPv6 address in brackets).
    QString farEnd() const { return m_farEnd; }
    // Closes the line as failed for the reason (the protocol on top found it unusable) and
    // raises failed(); nothing when it is not open.
    void fail(const QString &reason);

private:
    void onConnected();
    void onError(QAbstractSocket::SocketError error);
    void drop();

    const QString m_host;
    const quint16 m_port;
    const QString m_farEnd;
    const std::chrono::milliseconds m_connectBound;
    QTimer m_connectTimer;
    QPointer<QTcpSocket> m_socket; // while open
    std::optional<QString> m_failure; // since it failed, until opened again
    QElapsedTimer m_sinceWrite; // since bytes were last handed to the connection
};
