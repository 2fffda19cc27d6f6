#include "dialout/CapiMessages.h"

#include <QtEndian>

#include <algorithm>
#include <array>

namespace CapiMessages {

namespace {

// The only controller addressed: written as the dword behind every CONNECT_REQ header.
constexpr quint32 kController = 1;
constexpr quint8 kEmptyStruct = 0x00;
constexpr quint8 kNumberTypeUnknown = 0x80;
constexpr quint8 kPlanIsdnTelephony = 0x01;
constexpr quint8 kPresentationAllowed = 0x80;
// Worked length of the B protocol struct: three words (6 bytes) plus three empty configuration
// structs (3 bytes) make 9.
constexpr quint8 kBProtocolLength = 9;
// Header 8 bytes plus the PLCI dword 4 make 12.
constexpr quint16 kResponseBytes = 12;
// Header 8, PLCI dword 4 and one empty additional-info struct 1 make 13.
constexpr quint16 kDisconnectReqBytes = 13;
// Every byte of a CONNECT_REQ but the digits: header 8, controller 4, CIP 2, called-number length
// and type 2, calling-number length, plan and presentation 3, two subaddresses 2, B protocol
// length 1, three B protocol words 6, three configurations 3 and four trailing structs 4 make 35.
constexpr quint16 kConnectReqFixedBytes = 35;
// The PLCI dword follows the header directly, so it ends 4 bytes after it.
constexpr qsizetype kPlciEnd = kHeaderBytes + 4;
// The word behind the PLCI: Info of a CONNECT_CONF, Reason of a DISCONNECT_IND.
constexpr qsizetype kWordEnd = kPlciEnd + 2;

void appendByte(QByteArray &message, quint8 value)
{
    message.append(char(value));
}

// Low byte first, matching the qFromLittleEndian reads below.
void appendWord(QByteArray &message, quint16 value)
{
    appendByte(message, quint8(value & 0xff));
    appendByte(message, quint8(value >> 8));
}

// Low word first, so the four bytes run from least to most significant.
void appendDword(QByteArray &message, quint32 value)
{
    appendWord(message, quint16(value & 0xffff));
    appendWord(message, quint16(value >> 16));
}

QByteArray header(
    quint16 totalLength, quint16 applId, quint8 command, quint8 subcommand, quint16 messageNumber)
{
    QByteArray message;
    message.reserve(totalLength);
    // The length written is the caller's count, not measured; each constant above must match what
    // its builder appends.
    appendWord(message, totalLength);
    appendWord(message, applId);
    appendByte(message, command);
    appendByte(message, subcommand);
    appendWord(message, messageNumber);
    return message;
}

// Three words B1, B2, B3 for a CIP value.
struct BProtocols
{
    qint16 b1;
    qint16 b2;
    qint16 b3;
};

constexpr BProtocols kNone {0, 0, 0};
// B1 64 kbit/s bit-transparent or with HDLC framing, B2 and B3 transparent.
constexpr BProtocols kBitTransparent {1, 1, 0};
constexpr BProtocols kHdlcFramed {0, 1, 0};
constexpr std::array<BProtocols, 29> kBProtocolsByCip {{
    kNone, // 0
    kBitTransparent, // 1 speech
    kHdlcFramed, // 2
    kHdlcFramed, // 3
    kBitTransparent, // 4
    kBitTransparent, // 5
    kHdlcFramed, // 6
    {1, 3, 2}, // 7
    {2, 1, 0}, // 8
    kHdlcFramed, // 9
    kHdlcFramed, // 10
    kHdlcFramed, // 11
    kHdlcFramed, // 12
    kHdlcFramed, // 13
    kHdlcFramed, // 14
    kHdlcFramed, // 15
    kBitTransparent, // 16
    {4, 4, 4}, // 17
    {4, 4, 4}, // 18
    {4, 4, 4}, // 19
    {4, 4, 4}, // 20
    {4, 4, 4}, // 21
    kHdlcFramed, // 22
    {0, 4, 4}, // 23
    {0, 2, 1}, // 24
    {0, 2, 1}, // 25
    kBitTransparent, // 26
    kHdlcFramed, // 27
    kHdlcFramed, // 28
}};

BProtocols bProtocols(qint16 cip)
{
    // Negative and too large CIP values both give three zero words instead of indexing outside the
    // table.
    if (cip < 0 || cip >= qint16(kBProtocolsByCip.size()))
        return kNone;
    return kBProtocolsByCip[std::size_t(cip)];
}

quint16 wordAt(const QByteArray &message, qsizetype offset)
{
    // No bounds check here: read calls it only at offsets that a preceding length check covered.
    return qFromLittleEndian<quint16>(message.constData() + offset);
}

Received::Kind kindOf(quint8 command, quint8 subcommand, qsizetype length)
{
    using Kind = Received::Kind;
    Kind kind = Kind::Unknown;
    if (command == Connect && subcommand == Conf)
        kind = Kind::ConnectConf;
    else if (command == Disconnect && subcommand == Ind)
        kind = Kind::DisconnectInd;
    else if (command == ConnectActive && subcommand == Ind)
        kind = Kind::ConnectActiveInd;
    else if (command == Info && subcommand == Ind)
        kind = Kind::InfoInd;
    // A DISCONNECT_IND needs its Reason word, which read takes unconditionally; the other kinds
    // need only the PLCI.
    const qsizetype needed = kind == Kind::DisconnectInd ? kWordEnd : kPlciEnd;
    // A known command too short for its fields is reported as Unknown, so no handler sees a
    // partial message.
    return length >= needed ? kind : Kind::Unknown;
}

} // namespace

QByteArray connectReq(
    quint16 applId, quint16 messageNumber, const QString &called, const QString &msn)
{
    const QByteArray calledDigits = called.toLatin1();
    const QByteArray msnDigits = msn.toLatin1();
    // Too many digits give an empty array, which sendConnectReq takes as not sent.
    if (calledDigits.size() + msnDigits.size() > kMaxConnectDigits)
        return {};
    // Example: called "0301234" (7 digits) and MSN "11" (2 digits) give 35 + 9 = 44 bytes.
    const auto totalLength =
        quint16(kConnectReqFixedBytes + calledDigits.size() + msnDigits.size());

    QByteArray message = header(totalLength, applId, Connect, Req, messageNumber);
    appendDword(message, kController);
    appendWord(message, quint16(kCipSpeech));
    // The length byte counts the type byte plus the digits.
    appendByte(message, quint8(calledDigits.size() + 1));
    appendByte(message, kNumberTypeUnknown);
    message.append(calledDigits);
    // The length byte counts the plan and presentation bytes plus the digits.
    appendByte(message, quint8(msnDigits.size() + 2));
    appendByte(message, kPlanIsdnTelephony);
    appendByte(message, kPresentationAllowed);
    message.append(msnDigits);
    appendByte(message, kEmptyStruct); // called party subaddress
    appendByte(message, kEmptyStruct); // calling party subaddress
    appendByte(message, kBProtocolLength);
    appendWord(message, quint16(ReturnCIP_B1ProtoValue(kCipSpeech)));
    appendWord(message, quint16(ReturnCIP_B2ProtoValue(kCipSpeech)));
    appendWord(message, quint16(ReturnCIP_B3ProtoValue(kCipSpeech)));
    message.append(3, char(kEmptyStruct)); // B1, B2 and B3 configuration
    message.append(4, char(kEmptyStruct)); // BC, LLC, HLC, additional info
    return message;
}

QByteArray disconnectReq(quint16 applId, qint32 plci)
{
    // Always message number 0, unlike a response, which carries the number of the indication it
    // answers.
    QByteArray message = header(kDisconnectReqBytes, applId, Disconnect, Req, 0);
    appendDword(message, quint32(plci));
    appendByte(message, kEmptyStruct); // additional info
    return message;
}

QByteArray response(quint16 applId, quint8 command, quint16 messageNumber, qint32 plci)
{
    // Command and message number come from the indication; only the subcommand becomes Resp.
    QByteArray message = header(kResponseBytes, applId, command, Resp, messageNumber);
    appendDword(message, quint32(plci));
    return message;
}

Received read(const QByteArray &message)
{
    Received received;
    // Too short even for the header: returned as default-constructed.
    if (message.size() < kHeaderBytes)
        return received;
    received.totalLength = wordAt(message, 0);
    received.applId = wordAt(message, 2);
    received.command = quint8(message.at(4));
    received.subcommand = quint8(message.at(5));
    received.messageNumber = wordAt(message, 6);

    // The smaller of the bytes present and the declared total length bounds every later read:
    // trailing bytes beyond the declared length are ignored, and a declared length beyond the
    // buffer cannot lead to a read past its end.
    const qsizetype length = std::min(message.size(), qsizetype(received.totalLength));
    if (length < kHeaderBytes)
        return received;
    received.kind = kindOf(received.command, received.subcommand, length);
    // The header fields are filled even for an Unknown message; the PLCI and the words behind it
    // are not.
    if (received.kind == Received::Kind::Unknown)
        return received;
    received.plci = qFromLittleEndian<qint32>(message.constData() + kHeaderBytes);
    if (received.kind == Received::Kind::DisconnectInd)
        received.reason = qint16(wordAt(message, kPlciEnd));
    else if (received.kind == Received::Kind::ConnectConf && length >= kWordEnd)
        received.info = wordAt(message, kPlciEnd);
    return received;
}

// The three functions look up the same row; a CIP outside the table gives 0 from each.
qint16 ReturnCIP_B1ProtoValue(qint16 CIPValue)
{
    return bProtocols(CIPValue).b1;
}
qint16 ReturnCIP_B2ProtoValue(qint16 CIPValue)
{
    return bProtocols(CIPValue).b2;
}
qint16 ReturnCIP_B3ProtoValue(qint16 CIPValue)
{
    return bProtocols(CIPValue).b3;
}

} // namespace CapiMessages
