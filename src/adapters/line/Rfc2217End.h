#pragma once

#include "adapters/line/LineEnd.h"
#include "adapters/line/TcpEnd.h"
#include "adapters/line/TelnetComPort.h"

#include <QTimer>

// The nurse-call line through a serial device server that speaks RFC 2217: a TCP connection
// (TcpEnd's, with its bounds) carrying Telnet, over which the line settings and DTR are set on
// the far port and the far port reports CD, CTS and DSR. It counts as connected once the device
// server has agreed to COM-PORT-CONTROL, and the settings go out at that moment (and on every
// apply after). Until the device server has reported the modem lines, they are not known: the
// reader is told so rather than given lines that were never read.
class Rfc2217End : public LineEnd
{
    Q_OBJECT
public:
    // Line data held until read at most; beyond it the rest waits in the connection.
    static constexpr qsizetype kMaxHeld = 64 * 1024;

    // The device server has connectBound for the connection and again as much for its
    // agreement.
    Rfc2217End(const QString &host, quint16 port,
        std::chrono::milliseconds connectBound = TcpEnd::kConnectBound, QObject *parent = nullptr);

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

private:
    void onConnected();
    bool take();
    void onAgreement(TelnetComPort::ComPort comPort);
    void send(const QByteArray &bytes);

    TcpEnd m_tcp;
    QTimer m_agreementTimer;
    TelnetComPort m_telnet; // per connection
    QByteArray m_data; // received, not read yet; up to kMaxHeld and one piece more
    LineSettings m_settings;
    int m_handshaking = 0;
    bool m_dtr = true; // as a port asserts it when opened
};
