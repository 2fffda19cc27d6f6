/*
 * Each test drives a TelnetComPort session with no socket: feed starts a fresh session, passes the
 * given pieces through decode one after another and gathers the data, the replies, the last modem
 * state and the COM-PORT state into an Outcome. The decode rows are written in Telnet notation and
 * are checked against the whole stream, against every split into two and against one byte at a
 * time. A seeded random test checks that splitting never changes the outcome. The settings test
 * checks the command bytes built from parsed line settings.
 */
#include "adapters/line/TelnetComPort.h"
#include "support/TelnetNotation.h"
#include "support/TestMain.h"

#include <QObject>
#include <QRandomGenerator>

// The Telnet side of RFC 2217 without a socket: data in and out, the negotiation, the settings
// commands and the modem state. Streams are written in tests/support/TelnetNotation.h.

Q_DECLARE_METATYPE(TelnetComPort::ComPort)

namespace {

// The whole outcome of a stream, fed to a started session in pieces.
struct Outcome
{
    // data and reply are summed over all pieces; modemState and comPort are read only once, after
    // the last piece.
    QByteArray data;
    QByteArray reply;
    std::optional<quint8> modemState;
    TelnetComPort::ComPort comPort;
};

// A new session for each call, so no decode state leaks between runs; within one call the state
// carries across pieces. The bytes start() returns are dropped, so reply holds only answers to the
// fed stream.
Outcome feed(const QList<QByteArrayView> &pieces)
{
    TelnetComPort telnet;
    telnet.start();
    Outcome outcome {};
    for (const QByteArrayView piece : pieces) {
        const TelnetComPort::Input in = telnet.decode(piece);
        outcome.data += in.data;
        outcome.reply += in.reply;
    }
    // Read after every piece has gone through, which is why only the last modem state in a stream
    // counts.
    outcome.modemState = telnet.modemState();
    outcome.comPort = telnet.comPort();
    return outcome;
}

} // namespace

class TestTelnetComPort : public QObject
{
    Q_OBJECT
private slots:
    void opening();
    void escape_data();
    void escape();
    void decode_data();
    void decode();
    void settings_data();
    void settings();
    void anyStreamSplitAnywhere();
};

void TestTelnetComPort::opening()
{
    TelnetComPort telnet;
    QCOMPARE(telnet.comPort(), TelnetComPort::ComPort::Refused);
    // The opening offers come back in exactly this order and move the state from Refused to Asked;
    // there is no modem state until the server sends one.
    QCOMPARE(telnet.start(), telnetBytes("IAC WILL 44 IAC WILL 0 IAC WILL 3 IAC DO 0 IAC DO 3"));
    QCOMPARE(telnet.comPort(), TelnetComPort::ComPort::Asked);
    QCOMPARE(telnet.modemState(), std::nullopt);
}

void TestTelnetComPort::escape_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("nothing") << QByteArray() << QByteArray();
    QTest::newRow("no 255") << telnetBytes("'ab' 0 254 13 10") << telnetBytes("'ab' 0 254 13 10");
    QTest::newRow("one 255") << telnetBytes("255") << telnetBytes("255 255");
    QTest::newRow("255 twice, at both ends")
        << telnetBytes("255 'x' 255 255") << telnetBytes("255 255 'x' 255 255 255 255");
}

// What is sent is escaped, and what comes back escaped is the data again.
void TestTelnetComPort::escape()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, wire);
    QCOMPARE(TelnetComPort::escape(data), wire);
    // The wire form, fed back to a started session, must give the original bytes, so escape and
    // decode agree on doubled 255.
    QCOMPARE(feed({wire}).data, data);
}

void TestTelnetComPort::decode_data()
{
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reply");
    // -1 is turned into an empty optional in decode, since a real modem state may be any byte up
    // to 0xff.
    QTest::addColumn<int>("modemState"); // -1 none
    QTest::addColumn<TelnetComPort::ComPort>("comPort");
    using C = TelnetComPort::ComPort;
    QTest::newRow("data") << "'abc' 0 13" << telnetBytes("'abc' 0 13") << "" << -1 << C::Asked;
    QTest::newRow("doubled 255 is data")
        << "'a' IAC IAC 'b'" << telnetBytes("'a' 255 'b'") << "" << -1 << C::Asked;
    QTest::newRow("agreement to our requests needs no answer")
        << "IAC DO 44 IAC DO 0 IAC WILL 0 IAC DO 3 IAC WILL 3 'x'" << QByteArray("x") << "" << -1
        << C::Agreed;
    QTest::newRow("agreement repeated: still no answer")
        << "IAC DO 44 IAC DO 44 IAC WILL 0 IAC WILL 0" << QByteArray() << "" << -1 << C::Agreed;
    QTest::newRow("COM-PORT-CONTROL refused")
        << "IAC DONT 44" << QByteArray() << "" << -1 << C::Refused;
    // Each option the session does not take gets the refusing answer: DO 1 gives WONT 1, WILL 1
    // gives DONT 1, and WILL 44 gives DONT 44 while the state stays Asked.
    QTest::newRow("options we do not do are refused")
        << "IAC DO 1 IAC WILL 1 IAC DO 24 IAC WILL 44" << QByteArray()
        << "IAC WONT 1 IAC DONT 1 IAC WONT 24 IAC DONT 44" << -1 << C::Asked;
    // The first withdrawal of an agreed option is answered; the repeated DONT 0 and WONT 3 find it
    // already off and get no answer.
    QTest::newRow("withdrawn after agreement: answered once")
        << "IAC DO 0 IAC DONT 0 IAC DONT 0 IAC WILL 3 IAC WONT 3 IAC WONT 3" << QByteArray()
        << "IAC WONT 0 IAC DONT 3" << -1 << C::Asked;
    QTest::newRow("agreement withdrawn")
        << "IAC DO 44 IAC DONT 44" << QByteArray() << "IAC WONT 44" << -1 << C::Refused;
    QTest::newRow("modem state") << "'a' IAC SB 44 107 144 IAC SE 'b'" << QByteArray("ab") << ""
                                 << 0x90 << C::Asked;
    QTest::newRow("the last modem state counts")
        << "IAC SB 44 107 144 IAC SE IAC SB 44 107 32 IAC SE" << QByteArray() << "" << 0x20
        << C::Asked;
    // Inside a subnegotiation IAC IAC is one 255 value byte, so the modem state becomes 0xff and
    // the final IAC SE still closes it.
    QTest::newRow("255 in a subnegotiation")
        << "IAC SB 44 107 IAC IAC IAC SE" << QByteArray() << "" << 0xff << C::Asked;
    QTest::newRow("the server's answers and line state are taken")
        << "IAC SB 44 101 0 0 37 128 IAC SE IAC SB 44 106 96 IAC SE IAC SB 44 102 IAC SE 'x'"
        << QByteArray("x") << "" << -1 << C::Asked;
    QTest::newRow("other options' subnegotiations are skipped")
        << "IAC SB 24 107 144 IAC SE 'x'" << QByteArray("x") << "" << -1 << C::Asked;
    // The session neither keeps the 100000 bytes nor takes their modem state; decoding resumes
    // after IAC SE, so 'ok' is data.
    QTest::newRow("oversized subnegotiation is dropped whole")
        << "IAC SB 44 107 144 z*100000 IAC SE 'ok'" << QByteArray("ok") << "" << -1 << C::Asked;
    // A subnegotiation that stays within the bound still sets the modem state from its first value
    // byte, 0x10; the 62 trailing bytes do not change it.
    QTest::newRow("a subnegotiation just within the bound counts")
        << "IAC SB 44 107 16 z*62 IAC SE" << QByteArray() << "" << 0x10 << C::Asked;
    // The cut-off modem state is not taken (no state), the WILL 1 inside is answered as outside,
    // and 'd' after it is data.
    QTest::newRow("a command ends an unfinished subnegotiation")
        << "IAC SB 44 107 144 IAC WILL 1 'd'" << QByteArray("d") << "IAC DONT 1" << -1 << C::Asked;
    // NOP, GA, a stray SE and the unknown command 7 add nothing to data or reply; only 'a' and 'b'
    // remain.
    QTest::newRow("other commands and a stray SE mean nothing")
        << "IAC NOP 'a' IAC GA IAC SE 'b' IAC 7" << QByteArray("ab") << "" << -1 << C::Asked;
}

// The same outcome from the whole stream, from every split into two, and byte by byte.
void TestTelnetComPort::decode()
{
    QFETCH(QString, stream);
    QFETCH(QByteArray, data);
    QFETCH(QString, reply);
    QFETCH(int, modemState);
    QFETCH(TelnetComPort::ComPort, comPort);
    const QByteArray bytes = telnetBytes(stream);
    const auto expectOutcome = [&](const Outcome &outcome, const QString &how) {
        QVERIFY2(outcome.data == data, qPrintable(how));
        QVERIFY2(outcome.reply == telnetBytes(reply), qPrintable(how));
        QVERIFY2(outcome.modemState
                     == (modemState < 0 ? std::optional<quint8>()
                                        : std::optional<quint8>(quint8(modemState))),
            qPrintable(how));
        QVERIFY2(outcome.comPort == comPort, qPrintable(how));
    };
    const QByteArrayView view(bytes);
    // For a 3-byte row, at runs 0 to 3, four feeds with the first piece empty at 0 and the second
    // empty at 3. The oversized row is over 1000 bytes, so splits is 0 and only one feed runs,
    // with an empty first piece.
    const qsizetype splits = bytes.size() < 1000 ? bytes.size() : 0; // the long row: whole only
    for (qsizetype at = 0; at <= splits; ++at)
        expectOutcome(
            feed({view.first(at), view.sliced(at)}), QStringLiteral("split at %1").arg(at));
    QList<QByteArrayView> single;
    for (qsizetype at = 0; at < bytes.size(); ++at)
        single.append(view.sliced(at, 1));
    expectOutcome(feed(single), QStringLiteral("byte by byte"));
}

void TestTelnetComPort::settings_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<bool>("dtr");
    // The values of SET-BAUDRATE (big-endian, 255 doubled), -DATASIZE, -PARITY, -STOPSIZE,
    // -CONTROL (flow control, then DTR).
    QTest::addColumn<QString>("speed");
    QTest::addColumn<int>("dataSize");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopSize");
    QTest::addColumn<int>("flow");
    QTest::addColumn<int>("dtrCode");
    QTest::newRow("9600,n,8,1 no flow control, DTR on")
        << "9600,n,8,1" << 0 << true << "0 0 37 128" << 8 << 1 << 1 << 1 << 8;
    QTest::newRow("19200,e,7,1 XON/XOFF, DTR off")
        << "19200,e,7,1" << 1 << false << "0 0 75 0" << 7 << 3 << 1 << 2 << 9;
    QTest::newRow("115200,o,8,2 RTS/CTS")
        << "115200,o,8,2" << 2 << true << "0 1 194 0" << 8 << 2 << 2 << 3 << 8;
    QTest::newRow("1200,m,5,1.5 both: RTS/CTS")
        << "1200,m,5,1.5" << 3 << true << "0 0 4 176" << 5 << 4 << 3 << 3 << 8;
    QTest::newRow("33023,s,6,1: 255 in the speed")
        << "33023,s,6,1" << 0 << true << "0 0 128 255 255" << 6 << 5 << 1 << 1 << 8;
}

void TestTelnetComPort::settings()
{
    QFETCH(QString, settings);
    QFETCH(int, handshaking);
    QFETCH(bool, dtr);
    QFETCH(QString, speed);
    QFETCH(int, dataSize);
    QFETCH(int, parity);
    QFETCH(int, stopSize);
    QFETCH(int, flow);
    QFETCH(int, dtrCode);
    const auto command = [](int code, const QString &value) {
        return QStringLiteral("IAC SB 44 %1 %2 IAC SE ").arg(code).arg(value);
    };
    // The expected order is SET-BAUDRATE (1), -DATASIZE (2), -PARITY (3), -STOPSIZE (4), then
    // SET-CONTROL (5) twice, flow first and DTR second, and last command 11 with 176, the same in
    // every row.
    const QString expected = command(1, speed) + command(2, QString::number(dataSize))
                             + command(3, QString::number(parity))
                             + command(4, QString::number(stopSize))
                             + command(5, QString::number(flow))
                             + command(5, QString::number(dtrCode)) + command(11, "176");
    const auto line = LineSettings::parse(settings);
    QVERIFY(line.has_value());
    QCOMPARE(TelnetComPort::settingsCommands(*line, handshaking, dtr), telnetBytes(expected));
    // dtrCommand on its own must equal the DTR command inside the full sequence.
    QCOMPARE(TelnetComPort::dtrCommand(dtr), telnetBytes(command(5, QString::number(dtrCode))));
}

// Seeded streams of Telnet's own bytes and data: split at random they give what they give whole,
// and no subnegotiation is held beyond its bound.
void TestTelnetComPort::anyStreamSplitAnywhere()
{
    // IAC appears three times so that commands, doubled 255s and subnegotiations come up often
    // among the random bytes.
    const QByteArray alphabet =
        telnetBytes("IAC IAC IAC SB SE WILL WONT DO DONT 0 3 44 107 101 24 'a'");
    // A fixed seed makes each of the 300 streams the same on every run, so a failure can be
    // repeated.
    QRandomGenerator random(2217);
    for (int round = 0; round < 300; ++round) {
        QByteArray stream;
        const int size = random.bounded(1, 400);
        for (int n = 0; n < size; ++n)
            stream += alphabet[random.bounded(int(alphabet.size()))];
        const Outcome whole = feed({stream});
        QList<QByteArrayView> pieces;
        for (qsizetype at = 0; at < stream.size();) {
            // Pieces are 1 to 7 bytes long; the last one is cut to what is left of the stream.
            const qsizetype length = std::min<qsizetype>(random.bounded(1, 8), stream.size() - at);
            pieces.append(QByteArrayView(stream).sliced(at, length));
            at += length;
        }
        const Outcome split = feed(pieces);
        // The stream in hex is the failure message, so a failing stream can be turned into a
        // decode row.
        const QByteArray shown = stream.toHex(' ');
        QVERIFY2(split.data == whole.data, shown.constData());
        QVERIFY2(split.reply == whole.reply, shown.constData());
        QVERIFY2(split.modemState == whole.modemState, shown.constData());
        QVERIFY2(split.comPort == whole.comPort, shown.constData());
        // Each output byte must come from at least one input byte: neither data nor replies may
        // grow past the stream's length.
        QVERIFY2(whole.data.size() <= stream.size() && whole.reply.size() <= stream.size(),
            shown.constData());
    }
}

TELVARIN_TEST_MAIN(TestTelnetComPort)
#include "tst_telnetcomport.moc"
