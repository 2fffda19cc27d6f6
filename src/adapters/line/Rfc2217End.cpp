/*
 * Carries a serial line over Telnet with COM-PORT-CONTROL, on top of a TcpEnd. open starts a fresh
 * negotiation and opens the TCP end. Once TCP connects, the Telnet offer goes out, and a timer of
 * the same bound waits for the agreement. take passes every arrival through the TelnetComPort
 * decoder: it keeps the line data, sends the decoder's replies and acts on a change in the
 * agreement. Agreement sends the stored settings and DTR and raises connected; refusal or timeout
 * fails the TCP end, whose failed signal is passed on.
 */
#include "adapters/line/Rfc2217End.h"

#include <utility>

Rfc2217End::Rfc2217End(
    const QString &host, quint16 port, std::chrono::milliseconds connectBound, QObject *parent)
    : LineEnd(parent)
    , m_tcp(host, port, connectBound, this)
    , m_agreementTimer(this)
{
    m_agreementTimer.setSingleShot(true);
    m_agreementTimer.setInterval(connectBound);
    connect(&m_agreementTimer, &QTimer::timeout, this, [this] {
        m_tcp.fail(QStringLiteral("Verbindung zu %1 nicht hergestellt (keine Antwort auf "
                                  "COM-PORT-CONTROL)")
                       .arg(m_tcp.farEnd()));
    });
    connect(&m_tcp, &LineEnd::connected, this, &Rfc2217End::onConnected);
    connect(&m_tcp, &LineEnd::readyRead, this, [this] {
        // Data beyond kMaxHeld stays in the TCP end, and read() takes it anyway. readyRead is
        // raised only when line data came, not for negotiation alone.
        if (m_data.size() < kMaxHeld && take())
            emit readyRead();
    });
    connect(&m_tcp, &LineEnd::failed, this, [this](const QString &reason) {
        // A connection already failed needs no agreement timeout on top.
        m_agreementTimer.stop();
        emit failed(reason);
    });
}

bool Rfc2217End::open(QString *error)
{
    m_agreementTimer.stop();
    // A new decoder for each connection, so no option state from a former connection carries over.
    m_telnet = TelnetComPort();
    m_data.clear();
    return m_tcp.open(error);
}

void Rfc2217End::onConnected()
{
    m_agreementTimer.start();
    send(m_telnet.start());
}

// Takes what has arrived apart: line data is kept for read(), the negotiation is answered, and
// the device server's answer to COM-PORT-CONTROL decides the line. Whether data came.
bool Rfc2217End::take()
{
    const TelnetComPort::ComPort before = m_telnet.comPort();
    const TelnetComPort::Input in = m_telnet.decode(m_tcp.read());
    m_data += in.data;
    send(in.reply);
    const TelnetComPort::ComPort now = m_telnet.comPort();
    // Acting only on a change sends the settings once per agreement; without a TCP connection no
    // agreement is acted on.
    if (now != before && m_tcp.isConnected())
        onAgreement(now);
    return !in.data.isEmpty();
}

void Rfc2217End::onAgreement(TelnetComPort::ComPort comPort)
{
    switch (comPort) {
    case TelnetComPort::ComPort::Agreed:
        m_agreementTimer.stop();
        send(TelnetComPort::settingsCommands(m_settings, m_handshaking, m_dtr));
        emit connected();
        return;
    case TelnetComPort::ComPort::Refused:
        m_tcp.fail(QStringLiteral("Gegenstelle %1 lehnt COM-PORT-CONTROL (RFC 2217) ab")
                       .arg(m_tcp.farEnd()));
        return;
    // Still waiting: the agreement timer decides.
    case TelnetComPort::ComPort::Asked: return;
    }
}

void Rfc2217End::send(const QByteArray &bytes)
{
    if (!bytes.isEmpty())
        m_tcp.write(bytes);
}

bool Rfc2217End::isConnected() const
{
    return m_tcp.isConnected() && m_telnet.comPort() == TelnetComPort::ComPort::Agreed;
}

void Rfc2217End::close(std::chrono::milliseconds drain)
{
    m_agreementTimer.stop();
    m_tcp.close(drain);
}

bool Rfc2217End::apply(const LineSettings &settings, int handshaking, QString * /*error*/)
{
    m_settings = settings;
    m_handshaking = handshaking;
    // Before the agreement the values are only stored, and onAgreement sends them with DTR.
    if (isConnected())
        send(TelnetComPort::settingsCommands(m_settings, m_handshaking, m_dtr));
    return true;
}

bool Rfc2217End::setDtr(bool on, QString * /*error*/)
{
    m_dtr = on;
    if (isConnected())
        send(TelnetComPort::dtrCommand(on));
    return true;
}

std::optional<LineEnd::ModemLines> Rfc2217End::modemLines(QString *error)
{
    const std::optional<quint8> state = m_telnet.modemState();
    if (!state) {
        if (error != nullptr)
            *error = QStringLiteral("Die Leitung rfc2217://%1 hat die Modemleitungen noch nicht "
                                    "gemeldet")
                         .arg(m_tcp.farEnd());
        return std::nullopt;
    }
    return ModemLines {(*state & TelnetComPort::kCd) != 0, (*state & TelnetComPort::kCts) != 0,
        (*state & TelnetComPort::kDsr) != 0};
}

QByteArray Rfc2217End::read()
{
    // Takes everything the TCP end holds first, so data that readyRead left waiting, and
    // negotiation among it, is handled here.
    take();
    return std::exchange(m_data, {});
}

bool Rfc2217End::write(QByteArrayView bytes)
{
    // Each IAC byte in the line data is doubled, so the far end does not read it as a command.
    return m_tcp.write(TelnetComPort::escape(bytes));
}

qint64 Rfc2217End::pendingOutput() const
{
    return m_tcp.pendingOutput();
}

std::optional<QString> Rfc2217End::check()
{
    return m_tcp.check();
}
