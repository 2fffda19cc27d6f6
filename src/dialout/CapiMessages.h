#pragma once

#include <QByteArray>
#include <QString>

// The bytes of the CAPI 2.0 messages line 1 sends, and the reading of the ones it receives.
// Every message starts with the 8-byte header: total length, application id, command,
// subcommand, message number; all fields little-endian.
namespace CapiMessages {

enum Command : quint8 { Connect = 0x02, ConnectActive = 0x03, Disconnect = 0x04, Info = 0x08 };
enum Subcommand : quint8 { Req = 0x80, Conf = 0x81, Ind = 0x82, Resp = 0x83 };

constexpr qsizetype kHeaderBytes = 8;
// The total length of a CONNECT_REQ (35 + digits) is kept to one byte.
constexpr qsizetype kMaxConnectDigits = 220;
// The only service line 1 asks for.
constexpr qint16 kCipSpeech = 1;

// CONNECT_REQ on controller 1 for speech, called party number of unknown type, calling party
// number ISDN/telephony with presentation allowed, no subaddresses, BC, LLC, HLC or additional
// info. The numbers go as Latin-1 bytes. Empty when the called and the MSN digits together are
// more than kMaxConnectDigits: such a request is not built at all.
QByteArray connectReq(
    quint16 applId, quint16 messageNumber, const QString &called, const QString &msn);
// DISCONNECT_REQ (13 bytes) with message number 0 and empty additional info.
QByteArray disconnectReq(quint16 applId, qint32 plci);
// The 12-byte response (subcommand RESP) to an indication of the command.
QByteArray response(quint16 applId, quint8 command, quint16 messageNumber, qint32 plci);

// What line 1 makes of a received message.
struct Received
{
    enum class Kind {
        Unknown, // any other message, or one too short for the fields that its kind needs
        ConnectConf,
        ConnectActiveInd,
        DisconnectInd,
        InfoInd,
    };
    Kind kind = Kind::Unknown;
    // The header as received; all 0 when fewer than 8 bytes arrived.
    quint16 totalLength = 0;
    quint16 applId = 0;
    quint8 command = 0;
    quint8 subcommand = 0;
    quint16 messageNumber = 0;
    // First four bytes after the header: set for every kind but Unknown.
    qint32 plci = 0;
    // The word behind the PLCI: the Info of a CONNECT_CONF (0 when the message ends before it;
    // any other value refuses the request), the Reason of a DISCONNECT_IND.
    quint16 info = 0;
    qint16 reason = 0;
};

// Reads any bytes. A message is its first total-length bytes; bytes beyond that are ignored, and
// a message cut short ends where the bytes end. DISCONNECT_IND needs 14 bytes, the other kinds
// 12; with fewer, or a total length below a header, the kind is Unknown.
Received read(const QByteArray &message);

// The B1, B2 and B3 protocol for a CIP value; 0 for all three outside 0 to 28.
qint16 ReturnCIP_B1ProtoValue(qint16 CIPValue);
qint16 ReturnCIP_B2ProtoValue(qint16 CIPValue);
qint16 ReturnCIP_B3ProtoValue(qint16 CIPValue);

} // namespace CapiMessages
