#pragma once

#include "platform/LineSettings.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <optional>

// The Telnet side of a serial line reached over RFC 2217 (Telnet with COM-PORT-CONTROL), without
// any socket: it takes the bytes from the far end apart into line data and the answers owed to
// the far end, escapes the data sent, and writes the settings commands. Its state is the Telnet
// options both sides have agreed on and the last modem state the far end reported; nothing the
// far end sends makes it hold more than a few hundred bytes.
class TelnetComPort
{
public:
    // Whether the far end lets us control its port.
    enum class ComPort { Asked, Agreed, Refused };

    // What a piece of the far end's stream holds.
    struct Input
    {
        QByteArray data; // the line's bytes, Telnet taken out
        QByteArray reply; // the negotiation answers to send back, in order
    };

    // Subnegotiation bytes kept at most; the rest of a longer one is dropped unread.
    static constexpr qsizetype kMaxSubnegotiation = 64;

    TelnetComPort();

    // What opens the session: we will control the far port, and both sides send binary without
    // go-aheads. Until it is called, the far port counts as refused.
    QByteArray start();
    // Any piece of the stream, split anywhere: the same data and answers as the whole at once.
    Input decode(QByteArrayView bytes);
    // Line data ready to send: every 255 doubled.
    static QByteArray escape(QByteArrayView data);
    // The commands that set the far port to the settings, flow control (0 none, 1 XON/XOFF,
    // 2 RTS/CTS, 3 both, which is sent as RTS/CTS: the protocol knows one at a time) and DTR,
    // and ask it to report CD, CTS and DSR.
    static QByteArray settingsCommands(const LineSettings &settings, int handshaking, bool dtr);
    // The command that sets DTR.
    static QByteArray dtrCommand(bool on);

    ComPort comPort() const;
    // The lines of a modem state byte.
    static constexpr quint8 kCd = 0x80;
    static constexpr quint8 kDsr = 0x20;
    static constexpr quint8 kCts = 0x10;
    // The far end's last modem state byte; nothing until it has sent one.
    std::optional<quint8> modemState() const { return m_modemState; }

private:
    // One side of one option, after the Q method of RFC 1143 without its queue.
    enum class Option : quint8 { No, Yes, WantYes };
    enum class State : quint8 { Data, Iac, Command, SubOption, SubData, SubIac };

    void command(quint8 verb, quint8 option, QByteArray &reply);
    void keep(quint8 byte);
    void subnegotiation();

    std::array<Option, 256> m_ours {}; // WILL/WONT: what we do
    std::array<Option, 256> m_theirs {}; // DO/DONT: what the far end does
    State m_state = State::Data;
    quint8 m_verb = 0;
    quint8 m_subOption = 0;
    QByteArray m_sub; // up to kMaxSubnegotiation
    bool m_subOverflow = false;
    std::optional<quint8> m_modemState;
};
