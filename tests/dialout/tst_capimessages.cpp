/*
 * Checks the CAPI message codec byte for byte. connectReq, disconnectReq and response must build
 * exact little-endian frames, the three CIP lookups must map each CIP to a fixed B1/B2/B3 triple,
 * and read must turn raw bytes into a Received. describe() flattens each Received into one string
 * a table row can compare. Expected frames are written as spaced hex and compared as hex, so a
 * mismatch shows the differing byte. The read rows probe how the declared total length and the
 * actual byte count each limit which fields get filled.
 */
#include "dialout/CapiMessages.h"
#include "support/TestMain.h"

using namespace CapiMessages;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the blanks that group fields in
// the tables change nothing.
QByteArray hex(const char *bytes)
{
    return QByteArray::fromHex(bytes);
}

// A CONNECT_REQ from its start up to the calling party number; the rest never changes: empty
// subaddresses, B protocol 1/1/0 with empty configurations, empty BC, LLC, HLC, additional info.
QByteArray connectReqBytes(const char *upToCallingParty)
{
    // The fixed tail is 16 bytes, so with 8 header bytes, 4 of controller and 2 of CIP a request
    // is 35 bytes plus the called and calling digits; 0123 and 21 give 41, the 0x29 that opens the
    // first row.
    return hex(upToCallingParty) + hex("00 00 09 0100 0100 0000 00 00 00 00 00 00 00");
}

// A value not listed falls through the switch to an empty string.
QString kindName(Received::Kind kind)
{
    switch (kind) {
    case Received::Kind::Unknown: return QStringLiteral("Unknown");
    case Received::Kind::ConnectConf: return QStringLiteral("CONNECT_CONF");
    case Received::Kind::ConnectActiveInd: return QStringLiteral("CONNECT_ACTIVE_IND");
    case Received::Kind::DisconnectInd: return QStringLiteral("DISCONNECT_IND");
    case Received::Kind::InfoInd: return QStringLiteral("INFO_IND");
    }
    return QString();
}

// Everything read from a message in one line, so a table row states it at a glance.
QString describe(const Received &r)
{
    // Numeric fields become zero-padded hex of fixed width, while length, appl and number stay
    // decimal. plci and reason are cast to unsigned first, so a value with the top bit set prints
    // as its bit pattern, ffffffff or ffff.
    return QStringLiteral("%1 length %2 appl %3 %4/%5 number %6 plci %7 info %8 reason %9")
        .arg(kindName(r.kind))
        .arg(r.totalLength)
        .arg(r.applId)
        .arg(r.command, 2, 16, QChar(u'0'))
        .arg(r.subcommand, 2, 16, QChar(u'0'))
        .arg(r.messageNumber)
        .arg(quint32(r.plci), 8, 16, QChar(u'0'))
        .arg(r.info, 4, 16, QChar(u'0'))
        .arg(quint16(r.reason), 4, 16, QChar(u'0'));
}

} // namespace

class TestCapiMessages : public QObject
{
    Q_OBJECT
private slots:
    void connectReq_data();
    void connectReq();
    void connectReqLengthLimit_data();
    void connectReqLengthLimit();
    void disconnectReq_data();
    void disconnectReq();
    void response_data();
    void response();
    void cipTable_data();
    void cipTable();
    void read_data();
    void read();
};

void TestCapiMessages::connectReq_data()
{
    QTest::addColumn<quint16>("applId");
    QTest::addColumn<quint16>("number");
    QTest::addColumn<QString>("called");
    QTest::addColumn<QString>("msn");
    QTest::addColumn<QByteArray>("bytes");
    // Each row spells out the request: total length, appl id, command 02 with subcommand 80,
    // message number, controller 1 as a dword and CIP 1. Then comes the called party (length
    // digits+1, type 80, ASCII digits) and the calling party (length digits+2, bytes 01 80, ASCII
    // digits).
    QTest::newRow("called 0123, MSN 21")
        << quint16(1) << quint16(1) << QStringLiteral("0123") << QStringLiteral("21")
        << connectReqBytes("2900 0100 02 80 0100 01000000 0100 05 80 30313233 04 01 80 3231");
    QTest::newRow("MSN 0 sends the digit 0")
        << quint16(1) << quint16(2) << QStringLiteral("7") << QStringLiteral("0")
        << connectReqBytes("2500 0100 02 80 0200 01000000 0100 02 80 37 03 01 80 30");
    // 0x0302 is written 02 03 and 32001 (0x7d01) is written 01 7d; the # goes into the called
    // number as 0x23. With 3 called and 4 calling digits the length is 35 + 7 = 42, the 0x2a.
    QTest::newRow("header fields little-endian, # dialled")
        << quint16(0x0302) << quint16(32001) << QStringLiteral("12#") << QStringLiteral("4711")
        << connectReqBytes("2a00 0203 02 80 017d 01000000 0100 04 80 313223 06 01 80 34373131");
}

void TestCapiMessages::connectReq()
{
    QFETCH(quint16, applId);
    QFETCH(quint16, number);
    QFETCH(QString, called);
    QFETCH(QString, msn);
    QFETCH(QByteArray, bytes);
    QCOMPARE(CapiMessages::connectReq(applId, number, called, msn).toHex(' '), bytes.toHex(' '));
}

void TestCapiMessages::connectReqLengthLimit_data()
{
    QTest::addColumn<int>("calledDigits");
    QTest::addColumn<int>("msnDigits");
    QTest::addColumn<int>("length");
    // By the 35 + digits count, 220 digits reach 255, the most one length byte holds. One more
    // digit on either side gives 256, and that must yield an empty array.
    QTest::newRow("220 digits in all: 255 bytes") << 200 << 20 << 255;
    QTest::newRow("220 called digits, empty MSN") << 220 << 0 << 255;
    QTest::newRow("221 digits: not built") << 201 << 20 << 0;
    QTest::newRow("221 MSN digits: not built") << 0 << 221 << 0;
}

void TestCapiMessages::connectReqLengthLimit()
{
    QFETCH(int, calledDigits);
    QFETCH(int, msnDigits);
    QFETCH(int, length);
    const QByteArray message =
        CapiMessages::connectReq(1, 1, QString(calledDigits, u'1'), QString(msnDigits, u'2'));
    QCOMPARE(message.size(), length);
    // The length word is checked low byte first; its high byte must stay zero for every message
    // that is built.
    if (length > 0) {
        QCOMPARE(quint8(message.at(0)), quint8(length));
        QCOMPARE(message.at(1), '\0');
    }
}

void TestCapiMessages::disconnectReq_data()
{
    QTest::addColumn<quint16>("applId");
    QTest::addColumn<qint32>("plci");
    QTest::addColumn<QByteArray>("bytes");
    // A DISCONNECT_REQ is 13 bytes: the header with command 04, subcommand 80 and message number
    // 0, then the PLCI as a little-endian dword, then an empty additional-info struct.
    QTest::newRow("PLCI of controller 1")
        << quint16(1) << qint32(0x0101) << hex("0d00 0100 04 80 0000 01010000 00");
    QTest::newRow("every PLCI byte in place")
        << quint16(0x0203) << qint32(0x04030201) << hex("0d00 0302 04 80 0000 01020304 00");
    // -1 must come out as four ff bytes, the PLCI's bits unchanged.
    QTest::newRow("PLCI with the top bit")
        << quint16(7) << qint32(-1) << hex("0d00 0700 04 80 0000 ffffffff 00");
}

void TestCapiMessages::disconnectReq()
{
    QFETCH(quint16, applId);
    QFETCH(qint32, plci);
    QFETCH(QByteArray, bytes);
    QCOMPARE(CapiMessages::disconnectReq(applId, plci).toHex(' '), bytes.toHex(' '));
}

void TestCapiMessages::response_data()
{
    QTest::addColumn<quint8>("command");
    QTest::addColumn<quint16>("number");
    QTest::addColumn<QByteArray>("bytes");
    // Each response is 12 bytes: the given command with subcommand 83, the echoed message number
    // low byte first, and the PLCI 0x0101 that response() receives below.
    QTest::newRow("CONNECT_ACTIVE_RESP")
        << quint8(ConnectActive) << quint16(5) << hex("0c00 0100 03 83 0500 01010000");
    QTest::newRow("DISCONNECT_RESP")
        << quint8(Disconnect) << quint16(0x1234) << hex("0c00 0100 04 83 3412 01010000");
    QTest::newRow("INFO_RESP") << quint8(Info) << quint16(0xffff)
                               << hex("0c00 0100 08 83 ffff 01010000");
}

void TestCapiMessages::response()
{
    QFETCH(quint8, command);
    QFETCH(quint16, number);
    QFETCH(QByteArray, bytes);
    QCOMPARE(CapiMessages::response(1, command, number, 0x0101).toHex(' '), bytes.toHex(' '));
}

void TestCapiMessages::cipTable_data()
{
    QTest::addColumn<qint16>("cip");
    QTest::addColumn<qint16>("b1");
    QTest::addColumn<qint16>("b2");
    QTest::addColumn<qint16>("b3");
    struct Group
    {
        QList<int> cips;
        qint16 b1, b2, b3;
    };
    // Every CIP in a group shares one B1/B2/B3 triple. The last group holds values outside the
    // table (the qint16 extremes, -1 and 29), which all map to 0.
    const QList<Group> groups {
        {{0}, 0, 0, 0},
        {{1, 4, 5, 16, 26}, 1, 1, 0},
        {{2, 3, 6, 9, 10, 11, 12, 13, 14, 15, 22, 27, 28}, 0, 1, 0},
        {{7}, 1, 3, 2},
        {{8}, 2, 1, 0},
        {{17, 18, 19, 20, 21}, 4, 4, 4},
        {{23}, 0, 4, 4},
        {{24, 25}, 0, 2, 1},
        {{-32768, -1, 29, 32767}, 0, 0, 0},
    };
    // One row per CIP, named by its value, so a failing lookup names the CIP.
    for (const Group &group : groups) {
        for (int cip : group.cips)
            QTest::addRow("CIP %d", cip) << qint16(cip) << group.b1 << group.b2 << group.b3;
    }
}

void TestCapiMessages::cipTable()
{
    QFETCH(qint16, cip);
    QFETCH(qint16, b1);
    QFETCH(qint16, b2);
    QFETCH(qint16, b3);
    QCOMPARE(ReturnCIP_B1ProtoValue(cip), b1);
    QCOMPARE(ReturnCIP_B2ProtoValue(cip), b2);
    QCOMPARE(ReturnCIP_B3ProtoValue(cip), b3);
}

void TestCapiMessages::read_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("received");
    // none is a Received left at its defaults, which is what read returns when fewer than the 8
    // header bytes exist.
    const QString none = QStringLiteral("Unknown length 0 appl 0 00/00 number 0 plci 00000000 "
                                        "info 0000 reason 0000");
    QTest::newRow("CONNECT_CONF")
        << hex("0e00 0100 02 81 0500 01010000 0000")
        << "CONNECT_CONF length 14 appl 1 02/81 number 5 plci 00000101 info 0000 reason 0000";
    // The Info word 0220 is read low byte first, giving 0x2002.
    QTest::newRow("CONNECT_CONF refusing the request")
        << hex("0e00 0100 02 81 0600 04030201 0220")
        << "CONNECT_CONF length 14 appl 1 02/81 number 6 plci 01020304 info 2002 reason 0000";
    // A CONNECT_CONF counts as such from 12 bytes on. The Info word is read only when the declared
    // length covers it, so 14 bytes declared as 12 still give info 0.
    QTest::newRow("CONNECT_CONF without its Info word")
        << hex("0c00 0100 02 81 0600 01010000")
        << "CONNECT_CONF length 12 appl 1 02/81 number 6 plci 00000101 info 0000 reason 0000";
    QTest::newRow("CONNECT_CONF whose length leaves out the Info word")
        << hex("0c00 0100 02 81 0600 01010000 0220")
        << "CONNECT_CONF length 12 appl 1 02/81 number 6 plci 00000101 info 0000 reason 0000";
    QTest::newRow("CONNECT_ACTIVE_IND")
        << hex("1000 0100 03 82 0700 01020000 00 00 00 00")
        << "CONNECT_ACTIVE_IND length 16 appl 1 03/82 number 7 plci 00000201 info 0000 reason "
           "0000";
    QTest::newRow("INFO_IND")
        << hex("1000 0200 08 82 ff7f 01010000 1e00 0200")
        << "INFO_IND length 16 appl 2 08/82 number 32767 plci 00000101 info 0000 reason 0000";
    // INFO_IND needs its PLCI: with only 8 bytes the header fields are kept but the kind stays
    // Unknown.
    QTest::newRow("INFO_IND with only a header")
        << hex("0800 0200 08 82 ff7f")
        << "Unknown length 8 appl 2 08/82 number 32767 plci 00000000 info 0000 reason 0000";
    QTest::newRow("DISCONNECT_IND normal call clearing")
        << hex("0e00 0100 04 82 0900 01010000 9034")
        << "DISCONNECT_IND length 14 appl 1 04/82 number 9 plci 00000101 info 0000 reason 3490";
    QTest::newRow("DISCONNECT_IND reason with the top bit")
        << hex("0e00 0100 04 82 0900 ffffffff ffff")
        << "DISCONNECT_IND length 14 appl 1 04/82 number 9 plci ffffffff info 0000 reason ffff";
    // DISCONNECT_CONF (04/81) and unknown commands are not recognised: the header is filled, the
    // PLCI is not.
    QTest::newRow("DISCONNECT_CONF")
        << hex("0e00 0100 04 81 0000 01010000 0000")
        << "Unknown length 14 appl 1 04/81 number 0 plci 00000000 info 0000 reason 0000";
    QTest::newRow("unknown command")
        << hex("0e00 0100 ff 82 0100 01010000 9034")
        << "Unknown length 14 appl 1 ff/82 number 1 plci 00000000 info 0000 reason 0000";
    QTest::newRow("empty") << QByteArray() << none;
    QTest::newRow("seven bytes") << hex("0e00 0100 04 82 09") << none;
    // DISCONNECT_IND needs 14 bytes for its Reason. With one byte missing, whether from the bytes
    // or from the declared length, the whole message is Unknown with no PLCI.
    QTest::newRow("DISCONNECT_IND a byte short")
        << hex("0e00 0100 04 82 0900 01010000 90")
        << "Unknown length 14 appl 1 04/82 number 9 plci 00000000 info 0000 reason 0000";
    QTest::newRow("DISCONNECT_IND whose length leaves out the Reason")
        << hex("0c00 0100 04 82 0900 01010000 9034")
        << "Unknown length 12 appl 1 04/82 number 9 plci 00000000 info 0000 reason 0000";
    QTest::newRow("CONNECT_CONF shorter than its PLCI")
        << hex("0b00 0100 02 81 0500 010100")
        << "Unknown length 11 appl 1 02/81 number 5 plci 00000000 info 0000 reason 0000";
    // With 8 bytes present the header is read even though its own length says 7.
    QTest::newRow("length below a header")
        << hex("0700 0100 08 82 0100")
        << "Unknown length 7 appl 1 08/82 number 1 plci 00000000 info 0000 reason 0000";
    // Reading stops at the declared length even when more bytes follow, and at the byte count when
    // the length claims more, as the next row shows.
    QTest::newRow("bytes behind the message ignored")
        << hex("0e00 0100 04 82 0900 01010000 9134 eeeeeeee")
        << "DISCONNECT_IND length 14 appl 1 04/82 number 9 plci 00000101 info 0000 reason 3491";
    QTest::newRow("longer length than bytes: read what is there")
        << hex("ffff 0100 04 82 0900 01010000 9034")
        << "DISCONNECT_IND length 65535 appl 1 04/82 number 9 plci 00000101 info 0000 reason "
           "3490";
}

void TestCapiMessages::read()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, received);
    QCOMPARE(describe(CapiMessages::read(message)), received);
}

TELVARIN_TEST_MAIN(TestCapiMessages)
#include "tst_capimessages.moc"
