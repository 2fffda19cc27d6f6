/*
 * Implements the client side of Telnet with COM-PORT-CONTROL for a serial line. start offers the
 * options and marks them as wanted. decode is a state machine kept across calls, so a command
 * split between two reads still parses. It separates line data from commands, answers DO, DONT,
 * WILL and WONT through command, and collects subnegotiations for subnegotiation. The per-option
 * states in m_ours and m_theirs decide both the answers and what comPort() reports. The static
 * builders only produce bytes; the caller sends them.
 */
#include "adapters/line/TelnetComPort.h"

#include <initializer_list>

namespace {

// Telnet (RFC 854, 855) and its options.
constexpr quint8 kSe = 240;
constexpr quint8 kSb = 250;
constexpr quint8 kWill = 251;
constexpr quint8 kWont = 252;
constexpr quint8 kDo = 253;
constexpr quint8 kDont = 254;
constexpr quint8 kIac = 255;
constexpr quint8 kBinary = 0;
constexpr quint8 kSuppressGoAhead = 3;
constexpr quint8 kComPort = 44;

// COM-PORT-CONTROL (RFC 2217): what the client sends; the server answers with the code + 100.
constexpr quint8 kSetBaudRate = 1;
constexpr quint8 kSetDataSize = 2;
constexpr quint8 kSetParity = 3;
constexpr quint8 kSetStopSize = 4;
constexpr quint8 kSetControl = 5;
constexpr quint8 kSetModemStateMask = 11;
constexpr quint8 kNotifyModemState = 107;
constexpr quint8 kControlNone = 1;
constexpr quint8 kControlXonXoff = 2;
constexpr quint8 kControlHardware = 3;
constexpr quint8 kControlDtrOn = 8;
constexpr quint8 kControlDtrOff = 9;

// Options this side agrees to on a DO.
bool weDo(quint8 option)
{
    return option == kBinary || option == kSuppressGoAhead || option == kComPort;
}

// Options the server may take on with a WILL; COM-PORT-CONTROL is not among them, so a server's
// WILL for it is refused.
bool theyMayDo(quint8 option)
{
    return option == kBinary || option == kSuppressGoAhead;
}

QByteArray bytesOf(std::initializer_list<quint8> values)
{
    QByteArray out;
    for (const quint8 value : values)
        out += char(value);
    return out;
}

QByteArray commandBytes(quint8 verb, quint8 option)
{
    return bytesOf({kIac, verb, option});
}

// For example, code kSetControl with value kControlDtrOn gives the bytes 255 250 44 5 8 255 240.
QByteArray comPortCommand(quint8 code, QByteArrayView value)
{
    return bytesOf({kIac, kSb, kComPort, code}) + TelnetComPort::escape(value)
           + bytesOf({kIac, kSe});
}

// Any other letter gives 1.
quint8 parityCode(QChar parity)
{
    switch (parity.unicode()) {
    case u'o': return 2;
    case u'e': return 3;
    case u'm': return 4;
    case u's': return 5;
    default: return 1;
    }
}

// Anything but "2" or "1.5" gives 1.
quint8 stopSizeCode(const QString &stopBits)
{
    if (stopBits == u"2")
        return 2;
    if (stopBits == u"1.5")
        return 3;
    return 1;
}

// Handshaking 2 and 3 both give hardware flow control; every other value, 0 included, gives none.
quint8 controlCode(int handshaking)
{
    switch (handshaking) {
    case 1: return kControlXonXoff;
    case 2:
    case 3: return kControlHardware;
    default: return kControlNone;
    }
}

} // namespace

TelnetComPort::TelnetComPort()
{
    m_sub.reserve(kMaxSubnegotiation);
}

QByteArray TelnetComPort::start()
{
    QByteArray out;
    // Marked WantYes before any answer comes, so command takes the server's DO or WILL as that
    // answer and sends nothing back, and comPort() reports Asked meanwhile.
    for (const quint8 option : {kComPort, kBinary, kSuppressGoAhead}) {
        m_ours[option] = Option::WantYes;
        out += commandBytes(kWill, option);
    }
    for (const quint8 option : {kBinary, kSuppressGoAhead}) {
        m_theirs[option] = Option::WantYes;
        out += commandBytes(kDo, option);
    }
    return out;
}

TelnetComPort::Input TelnetComPort::decode(QByteArrayView bytes)
{
    Input in;
    for (const char c : bytes) {
        const auto byte = quint8(c);
        switch (m_state) {
        case State::Data:
            if (byte == kIac)
                m_state = State::Iac;
            else
                in.data += c;
            break;
        case State::SubIac:
            if (byte == kIac) {
                keep(byte);
                m_state = State::SubData;
                break;
            }
            if (byte == kSe) {
                subnegotiation();
                m_state = State::Data;
                break;
            }
            // A command inside a subnegotiation ends it unfinished; the command counts.
            [[fallthrough]];
        case State::Iac:
            m_state = State::Data;
            // IAC IAC is one literal 255 for the line, in data and likewise inside a
            // subnegotiation.
            if (byte == kIac) {
                in.data += c;
            } else if (byte >= kWill && byte <= kDont) {
                m_verb = byte;
                m_state = State::Command;
            } else if (byte == kSb) {
                m_state = State::SubOption;
            } // anything else (NOP, go-ahead, a stray SE ...) means nothing to a serial line
            break;
        case State::Command:
            // The option byte completes the command. For example, IAC DO 44 sets our
            // COM-PORT-CONTROL state to Yes, and IAC DONT 44 sets it to No, which comPort()
            // reports as Refused.
            command(m_verb, byte, in.reply);
            m_state = State::Data;
            break;
        case State::SubOption:
            m_subOption = byte;
            m_sub.clear();
            m_subOverflow = false;
            m_state = State::SubData;
            break;
        case State::SubData:
            if (byte == kIac)
                m_state = State::SubIac;
            else
                keep(byte);
            break;
        }
    }
    return in;
}

void TelnetComPort::keep(quint8 byte)
{
    // Bytes past the limit are dropped, and the overflow flag makes subnegotiation ignore the
    // whole cut-off one.
    if (m_sub.size() < kMaxSubnegotiation)
        m_sub += char(byte);
    else
        m_subOverflow = true;
}

void TelnetComPort::command(quint8 verb, quint8 option, QByteArray &reply)
{
    // Answered only when the option's state changes, or to refuse what we do not do: an answer
    // never provokes another.
    const bool ours = verb == kDo || verb == kDont;
    Option &state = ours ? m_ours[option] : m_theirs[option];
    const bool wanted = ours ? weDo(option) : theyMayDo(option);
    const quint8 agree = ours ? kWill : kDo;
    const quint8 refuse = ours ? kWont : kDont;
    // A DO or WILL for an option already Yes is ignored. An unwanted option is refused with its
    // state left alone. A wanted one gets an agreement only from No, because from WantYes it is
    // the answer to our own offer.
    if (verb == kDo || verb == kWill) {
        if (state == Option::Yes)
            return;
        if (!wanted) {
            reply += commandBytes(refuse, option);
            return;
        }
        if (state == Option::No)
            reply += commandBytes(agree, option);
        state = Option::Yes;
    } else {
        // A Yes is acknowledged with the refusal; WantYes drops to No silently, since that DONT or
        // WONT already answers our offer.
        if (state == Option::No)
            return;
        if (state == Option::Yes)
            reply += commandBytes(refuse, option);
        state = Option::No;
    }
}

void TelnetComPort::subnegotiation()
{
    // Ignored if it overflowed, is for another option, or lacks a code and one value byte.
    if (m_subOverflow || m_subOption != kComPort || m_sub.size() < 2)
        return;
    // Everything else the server sends (its answers to our settings, line state) is taken as
    // it comes.
    if (quint8(m_sub[0]) == kNotifyModemState)
        m_modemState = quint8(m_sub[1]);
}

QByteArray TelnetComPort::escape(QByteArrayView data)
{
    QByteArray out;
    // For example, the bytes 65 255 66 become 65 255 255 66.
    out.reserve(data.size());
    for (const char c : data) {
        out += c;
        if (quint8(c) == kIac)
            out += c;
    }
    return out;
}

QByteArray TelnetComPort::settingsCommands(const LineSettings &settings, int handshaking, bool dtr)
{
    // For example, 9600 goes out as the four bytes 0 0 37 128.
    const auto baud = quint32(settings.baudRate); // big-endian on the wire
    // Sent in a fixed order: baud, data size, parity, stop size, flow control, DTR, and last the
    // mask asking the server to report changes of CD, DSR and CTS.
    return comPortCommand(kSetBaudRate,
               bytesOf({quint8(baud >> 24), quint8(baud >> 16), quint8(baud >> 8), quint8(baud)}))
           + comPortCommand(kSetDataSize, bytesOf({quint8(settings.dataBits)}))
           + comPortCommand(kSetParity, bytesOf({parityCode(settings.parity)}))
           + comPortCommand(kSetStopSize, bytesOf({stopSizeCode(settings.stopBits)}))
           + comPortCommand(kSetControl, bytesOf({controlCode(handshaking)})) + dtrCommand(dtr)
           + comPortCommand(kSetModemStateMask, bytesOf({kCd | kDsr | kCts}));
}

QByteArray TelnetComPort::dtrCommand(bool on)
{
    return comPortCommand(kSetControl, bytesOf({on ? kControlDtrOn : kControlDtrOff}));
}

TelnetComPort::ComPort TelnetComPort::comPort() const
{
    // Only our side of COM-PORT-CONTROL counts: Yes is Agreed, WantYes is Asked, and No is
    // Refused.
    switch (m_ours[kComPort]) {
    case Option::Yes: return ComPort::Agreed;
    case Option::WantYes: return ComPort::Asked;
    case Option::No: break;
    }
    return ComPort::Refused;
}
