/*
 * Tests the comma-separated item reader and writer and the loose text-to-number helpers they
 * share. Each reader test builds a CommaListReader over raw bytes and makes typed reads in order,
 * checking which reads succeed and what their targets then hold. A failed read leaves its target
 * as it was, and every later read on that reader fails too. The writer test chains item calls into
 * lines and feeds its bytes back to a reader. textValue, roundHalfEven and the fits checks are
 * called directly with edge values.
 */
#include "common/CommaList.h"
#include "common/TextValue.h"
#include "support/TestMain.h"

class TestCommaList : public QObject
{
    Q_OBJECT
private slots:
    void readsEachKindOfItem_data();
    void readsEachKindOfItem();
    void unreadableItemStopsTheReader();
    void lineEndsOnlySeparate();
    void quotedTextRunsToNextQuote();
    void writerRoundTrip();
    void textValue_data();
    void textValue();
    void roundsHalvesToEven();
};

// Each row: the file text, then what the reads of one text, one 16-bit, one optional number
// and one Boolean give, in that order ("-" = the read failed and the target kept its value).
void TestCommaList::readsEachKindOfItem_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("int16");
    QTest::addColumn<QString>("optional");
    QTest::addColumn<QString>("boolean");

    QTest::newRow("plain") << QByteArray("\"a b\",12,7,#TRUE#\r\n") << "a b"
                           << "12"
                           << "7"
                           << "true";
    // Empty items still succeed: an empty 16-bit item reads as 0, an empty optional number as
    // nullopt ("unset"), and an empty text as "".
    QTest::newRow("empty items") << QByteArray(",,,#FALSE#\r\n") << ""
                                 << "0"
                                 << "unset"
                                 << "false";
    QTest::newRow("blanks before items") << QByteArray("  \"x\",  -3, 4 ,  #false#") << "x"
                                         << "-3"
                                         << "4"
                                         << "false";
    // Text may stand without quotes, and blanks before the comma are dropped; "0" reads as false
    // here, and "1" as true in the next row.
    QTest::newRow("unquoted text") << QByteArray("abc ,1,2,0") << "abc"
                                   << "1"
                                   << "2"
                                   << "false";
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    QTest::newRow("fraction rounds to even") << QByteArray("\"\",2.5,3.5,1") << ""
                                             << "2"
                                             << "4"
                                             << "true";
    // 40000 is above qint16's 32767, so the 16-bit read fails, and because a failure stops the
    // reader, the two reads after it fail as well.
    QTest::newRow("16-bit overflow") << QByteArray("\"t\",40000,1,#TRUE#") << "t"
                                     << "-"
                                     << "-"
                                     << "-";
    QTest::newRow("not a number") << QByteArray("\"t\",12a,1,#TRUE#") << "t"
                                  << "-"
                                  << "-"
                                  << "-";
    // The first three reads succeed; only "yes" is no Boolean, and it fails without writing.
    QTest::newRow("bad boolean") << QByteArray("\"t\",1,2,yes") << "t"
                                 << "1"
                                 << "2"
                                 << "-";
    // After 5 the input is exhausted, so the optional and Boolean reads both fail.
    QTest::newRow("file ends early") << QByteArray("\"t\",5") << "t"
                                     << "5"
                                     << "-"
                                     << "-";
    QTest::newRow("empty file") << QByteArray() << "-"
                                << "-"
                                << "-"
                                << "-";
    // The length 16 is given so that the NUL byte is kept. The bytes inside the quotes come back
    // as Latin-1 characters, and the byte after the closing quote is discarded.
    QTest::newRow("NUL and high bytes") << QByteArray("\"\x00\xff\"\xe9,1,2,#TRUE#", 16)
                                        << QString::fromLatin1("\x00\xff", 2) << "1"
                                        << "2"
                                        << "true";
}

void TestCommaList::readsEachKindOfItem()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QFETCH(QString, int16);
    QFETCH(QString, optional);
    QFETCH(QString, boolean);

    // Each target starts at a value no row expects, so a failed read can be told apart from a read
    // that wrote.
    QString textValue = QStringLiteral("-");
    qint16 int16Value = -999;
    OptionalNumber optionalValue = -999;
    bool boolValue = true;
    bool boolTouched = false;

    CommaListReader reader(content);
    reader.readText(textValue);
    const bool int16Read = reader.readInt16(int16Value);
    const bool optionalRead = reader.readOptionalNumber(optionalValue);
    // readBool's result alone shows whether it wrote, because its target starts true and a row
    // such as "plain" also ends true.
    boolTouched = reader.readBool(boolValue);

    QCOMPARE(textValue, text);
    QCOMPARE(int16Read ? QString::number(int16Value) : QStringLiteral("-"), int16);
    if (!int16Read)
        QCOMPARE(int16Value, qint16(-999));
    // Three outcomes are told apart: "-" for a failed read, "unset" for an empty item (nullopt),
    // and otherwise the number.
    const QString optionalText = !optionalRead   ? QStringLiteral("-")
                                 : optionalValue ? QString::number(*optionalValue)
                                                 : QStringLiteral("unset");
    QCOMPARE(optionalText, optional);
    if (!optionalRead)
        QCOMPARE(optionalValue, OptionalNumber(-999));
    QCOMPARE(boolTouched ? (boolValue ? QStringLiteral("true") : QStringLiteral("false"))
                         : QStringLiteral("-"),
        boolean);
}

void TestCommaList::unreadableItemStopsTheReader()
{
    // "x" fails the second read; the third fails too and the reader counts as at its end, although
    // "3" is still in the input.
    CommaListReader reader("1,x,3\r\n");
    qint16 a = 0, b = 9, c = 9;
    QVERIFY(reader.readInt16(a));
    QVERIFY(!reader.readInt16(b));
    QVERIFY(!reader.readInt16(c));
    QCOMPARE(a, qint16(1));
    QCOMPARE(b, qint16(9));
    QCOMPARE(c, qint16(9));
    QVERIFY(reader.atEnd());
}

void TestCommaList::lineEndsOnlySeparate()
{
    // CR LF, a lone LF and a lone CR each separate items just like a comma. The empty items before
    // "\r\n" and after "7," read as nullopt.
    CommaListReader reader("1,2\r\n3\n4\r5,\r\n7,");
    // Every slot starts at 0, so a nullopt in the result shows that the read wrote it.
    QList<OptionalNumber> values(8, 0);
    for (auto &value : values)
        reader.readOptionalNumber(value);
    QCOMPARE(values, (QList<OptionalNumber> {1, 2, 3, 4, 5, std::nullopt, 7, std::nullopt}));
    QVERIFY(reader.atEnd());
}

void TestCommaList::quotedTextRunsToNextQuote()
{
    // A comma or line end inside quotes is text; a quote ends the item whatever follows.
    CommaListReader reader("\"a,b\r\nc\",\"d\"e\"x\",\"open");
    QString first, second, third, fourth;
    QVERIFY(reader.readText(first));
    QVERIFY(reader.readText(second));
    QVERIFY(reader.readText(third));
    QVERIFY(!reader.readText(fourth));
    QCOMPARE(first, QStringLiteral("a,b\r\nc"));
    QCOMPARE(second, QStringLiteral("d"));
    QCOMPARE(third, QStringLiteral("open"));
    QVERIFY(reader.atEnd());
}

void TestCommaList::writerRoundTrip()
{
    CommaListWriter writer;
    // The written form: #FALSE# for false, text in quotes with its backslash unchanged, nullopt as
    // an empty item, and endLine adding CR LF.
    writer.boolean(false)
        .text(QStringLiteral("C:\\Ruf"))
        .optionalNumber(std::nullopt)
        .number(-5)
        .endLine();
    writer.optionalNumber(7)
        .text(QString::fromLatin1("\xe4,\xdf"))
        .optionalNumber(std::nullopt)
        .endLine();
    // Latin-1 characters are written as one byte each, and the comma inside the quotes stays part
    // of the text.
    QCOMPARE(writer.content(), QByteArray("#FALSE#,\"C:\\Ruf\",,-5\r\n7,\"\xe4,\xdf\",\r\n"));

    CommaListReader reader(writer.content());
    bool flag = true;
    QString path, text;
    // unset and last start as numbers, so finding nullopt in them proves that the empty items were
    // read.
    OptionalNumber unset = 3, seven, last = 1;
    qint16 minus = 0;
    QVERIFY(reader.readBool(flag) && reader.readText(path) && reader.readOptionalNumber(unset)
            && reader.readInt16(minus) && reader.readOptionalNumber(seven) && reader.readText(text)
            && reader.readOptionalNumber(last));
    QCOMPARE(flag, false);
    QCOMPARE(path, QStringLiteral("C:\\Ruf"));
    QCOMPARE(unset, std::nullopt);
    QCOMPARE(minus, qint16(-5));
    QCOMPARE(seven, OptionalNumber(7));
    QCOMPARE(text, QString::fromLatin1("\xe4,\xdf"));
    QCOMPARE(last, std::nullopt);
}

void TestCommaList::textValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("empty") << "" << 0.0;
    // Only a leading number counts: letters first give 0, and digits followed by text give the
    // digits' value.
    QTest::newRow("letters") << "x12" << 0.0;
    QTest::newRow("digits then text") << "12ab" << 12.0;
    QTest::newRow("leading blanks") << "   0499" << 499.0;
    QTest::newRow("fraction") << "12.5 Zimmer" << 12.5;
    QTest::newRow("negative") << "-7" << -7.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    // An "e" with no digits after it is not read as an exponent, so 3 remains.
    QTest::newRow("bare e") << "3e" << 3.0;
    QTest::newRow("only a dot") << "." << 0.0;
    // Four hundred nines are too large for a double, and the expected result is 0.
    QTest::newRow("huge") << QString(400, u'9') << 0.0;
}

void TestCommaList::textValue()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(::textValue(text), value);
}

void TestCommaList::roundsHalvesToEven()
{
    QCOMPARE(roundHalfEven(12.5), 12.0);
    QCOMPARE(roundHalfEven(13.5), 14.0);
    QCOMPARE(roundHalfEven(-2.5), -2.0);
    // The fit test comes after rounding: 32767.4 rounds to 32767 and fits, while 32767.5 rounds
    // half-even to 32768 and does not.
    QVERIFY(fitsInt16(32767.4));
    QVERIFY(!fitsInt16(32767.5));
    QVERIFY(!fitsInt32(1e10));
}

TELVARIN_TEST_MAIN(TestCommaList)
#include "tst_commalist.moc"
