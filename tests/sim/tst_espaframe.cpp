/*
 * Checks the ESPA framing functions byte for byte. Each data row names a framing function, and
 * frameOf dispatches to it and turns the result into a QByteArray. framesAreExact compares that
 * result, as spaced hex, with the exact expected frame. rejectedInput feeds input that must be
 * refused and requires the thrown FrameError's message to contain text locating the fault: an
 * offset into the text, or the whole record list in quotes.
 */
#include "espa_frame.h"
#include "support/TestMain.h"

namespace {

using namespace telvarin::sim;

// Which framing function a row runs.
enum class Frame { Selection, Block, Text, Records };

std::string bytesOf(const QByteArray &text)
{
    return text.toStdString();
}

QByteArray fromHex(const char *hex)
{
    // QByteArray::fromHex skips characters that are not hex digits, so the spaced byte lists in
    // the rows read as plain bytes.
    return QByteArray::fromHex(hex);
}

// Runs the row's function; a data-record list comes back as its ESPA block under header "1".
QByteArray frameOf(Frame function, const QByteArray &header, const QByteArray &argument)
{
    switch (function) {
    case Frame::Selection: return QByteArray::fromStdString(selectionFrame());
    case Frame::Block: {
        // An empty list stands for a block without data records.
        const std::vector<DataRecord> records =
            argument.isEmpty() ? std::vector<DataRecord> {} : parseDataRecords(bytesOf(argument));
        return QByteArray::fromStdString(espaBlock(bytesOf(header), records));
    }
    case Frame::Text: return QByteArray::fromStdString(decodeText(bytesOf(argument)));
    // Unlike Block, an empty argument is still parsed here, so the "empty list" rejection row
    // reaches parseDataRecords. The header is fixed to "1".
    case Frame::Records:
        return QByteArray::fromStdString(espaBlock("1", parseDataRecords(bytesOf(argument))));
    }
    return {};
}

} // namespace

// Needed so that Frame can serve as a QTest column type in addColumn and QFETCH.
Q_DECLARE_METATYPE(Frame)

class TestEspaFrame : public QObject
{
    Q_OBJECT
private slots:
    void framesAreExact_data();
    void framesAreExact();
    void rejectedInput_data();
    void rejectedInput();
};

// Each row: the function, the block header, its text argument (UTF-8 source text with the
// sender's escapes) and the exact bytes it must give.
void TestEspaFrame::framesAreExact_data()
{
    QTest::addColumn<Frame>("function");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("selection") << Frame::Selection << QByteArray() << QByteArray()
                               << fromHex("04 31 05 32 05");

    // The last byte of each block equals the XOR of every byte from the header through 03, with
    // the leading 01 excluded. Here 31^02^31^1F^31^30^30^03 = 2F, and with no records 31^02^03 =
    // 30.
    QTest::newRow("block, one record") << Frame::Block << QByteArray("1") << QByteArray("1=100")
                                       << fromHex("01 31 02 31 1F 31 30 30 03 2F");
    QTest::newRow("block, three records")
        << Frame::Block << QByteArray("1") << QByteArray("1=2103;2=Bed 3;4=2")
        << fromHex("01 31 02 31 1F 32 31 30 33 1E 32 1F 42 65 64 20 33 1E 34 1F 32 03 7A");
    QTest::newRow("block, no records")
        << Frame::Block << QByteArray("1") << QByteArray() << fromHex("01 31 02 03 30");
    QTest::newRow("block, other header") << Frame::Block << QByteArray("2") << QByteArray("1=100")
                                         << fromHex("01 32 02 31 1F 31 30 30 03 2C");
    // Records are split at ';' before escapes are decoded, so \x3B yields a 3B byte inside the
    // value instead of ending the record.
    QTest::newRow("block, escaped ';' stays in the value")
        << Frame::Block << QByteArray("1") << QByteArray("1=a\\x3Bb")
        << fromHex("01 31 02 31 1F 61 3B 62 03 26");
    QTest::newRow("block, split at the first '='")
        << Frame::Block << QByteArray("1") << QByteArray("1=a=b")
        << fromHex("01 31 02 31 1F 61 3D 62 03 20");
    QTest::newRow("block, empty value")
        << Frame::Block << QByteArray("1") << QByteArray("1=") << fromHex("01 31 02 31 1F 03 1E");

    QTest::newRow("text, escapes and raw bytes")
        << Frame::Text << QByteArray() << QByteArray("A\\x04\\\\B\\xff")
        << fromHex("41 04 5C 42 FF");
    QTest::newRow("text, upper-case hex digits")
        << Frame::Text << QByteArray() << QByteArray("\\xAb") << fromHex("AB");
    QTest::newRow("text, NUL byte")
        << Frame::Text << QByteArray() << QByteArray("x\\x00y") << fromHex("78 00 79");
    // The literal is split after \xa4 so that the following 'd' is not read as a further hex digit
    // of that escape. C3 A4, C3 BF and C2 A0 each collapse to one Latin-1 byte.
    QTest::newRow("text, Latin-1 letters from UTF-8") << Frame::Text << QByteArray()
                                                      << QByteArray("B\xc3\xa4"
                                                                    "d \xc3\xbf\xc2\xa0")
                                                      << fromHex("42 E4 64 20 FF A0");
    QTest::newRow("text, empty") << Frame::Text << QByteArray() << QByteArray() << QByteArray();
}

void TestEspaFrame::framesAreExact()
{
    QFETCH(Frame, function);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, argument);
    QFETCH(QByteArray, bytes);

    // Comparing spaced hex instead of raw bytes makes a failure print readable byte lists.
    QCOMPARE(frameOf(function, header, argument).toHex(' '), bytes.toHex(' '));
}

// Each row: the function, its argument, and a piece of text the message must hold to say
// where the fault is.
void TestEspaFrame::rejectedInput_data()
{
    QTest::addColumn<Frame>("function");
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<QString>("mentions");

    // Text errors report the offset where the faulty escape or UTF-8 sequence starts, counted in
    // the argument's bytes.
    QTest::newRow("\\x with one digit") << Frame::Text << QByteArray("\\x4") << "offset 0";
    QTest::newRow("\\x with a non-hex digit") << Frame::Text << QByteArray("\\xG1") << "offset 0";
    QTest::newRow("\\x with a sign") << Frame::Text << QByteArray("ab\\x+1") << "offset 2";
    QTest::newRow("trailing backslash") << Frame::Text << QByteArray("ab\\") << "offset 2";
    QTest::newRow("unknown escape") << Frame::Text << QByteArray("\\n") << "offset 0";
    QTest::newRow("invalid UTF-8") << Frame::Text << QByteArray("a\xff") << "offset 1";
    QTest::newRow("UTF-8 cut short") << Frame::Text << QByteArray("a\xc3") << "offset 1";
    // E2 82 AC decodes to a character above U+00FF, so the fault is placed at the sequence's first
    // byte.
    QTest::newRow("beyond Latin-1") << Frame::Text << QByteArray("\xe2\x82\xac") << "offset 0";

    // Record-list errors quote the whole list, not an offset.
    QTest::newRow("empty list") << Frame::Records << QByteArray() << "''";
    QTest::newRow("empty last item") << Frame::Records << QByteArray("1=2;") << "'1=2;'";
    QTest::newRow("empty first item") << Frame::Records << QByteArray(";1=2") << "';1=2'";
    QTest::newRow("empty middle item") << Frame::Records << QByteArray("1=2;;3=4") << "'1=2;;3=4'";
    QTest::newRow("no '='") << Frame::Records << QByteArray("12") << "'12'";
    QTest::newRow("empty ID") << Frame::Records << QByteArray("=5") << "'=5'";
    // This offset is counted within the value "a\q", not within the whole list.
    QTest::newRow("bad escape in a value") << Frame::Records << QByteArray("1=a\\q") << "offset 1";
}

void TestEspaFrame::rejectedInput()
{
    QFETCH(Frame, function);
    QFETCH(QByteArray, argument);
    QFETCH(QString, mentions);

    try {
        // The header is passed but is only used by Block, and no rejection row uses Block.
        const QByteArray bytes = frameOf(function, QByteArray("1"), argument);
        // Reached only if nothing was thrown, so acceptance of a bad input fails the row and shows
        // the bytes produced.
        QFAIL(("accepted, gave " + bytes.toHex(' ')).constData());
    } catch (const FrameError &error) {
        const QString message = QString::fromUtf8(error.what());
        QVERIFY2(message.contains(mentions), qPrintable(message));
    }
}

TELVARIN_TEST_MAIN(TestEspaFrame)

#include "tst_espaframe.moc"
