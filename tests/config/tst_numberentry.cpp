/*
 * Checks how typed number text is read. numberEntry16 and numberEntry32 give an optional 16- or
 * 32-bit entry, and storedNumber32 gives the number to be stored. Each row pairs one text with the
 * three expected results, where an empty Maybe means no value.
 */
#include "config/NumberEntry.h"
#include "support/TestMain.h"

using Maybe = std::optional<qint32>;
// Registers the optional type with Qt so that it can be used as a QTest column type.
Q_DECLARE_METATYPE(Maybe)

class TestNumberEntry : public QObject
{
    Q_OBJECT
private slots:
    void entries_data();
    void entries();
};

void TestNumberEntry::entries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Maybe>("entry16");
    QTest::addColumn<Maybe>("entry32");
    QTest::addColumn<Maybe>("stored");
    const Maybe none;
    QTest::newRow("plain") << "499" << Maybe(499) << Maybe(499) << Maybe(499);
    QTest::newRow("leading blanks and zeros") << "  0499" << Maybe(499) << Maybe(499) << Maybe(499);
    QTest::newRow("digits then letters") << "12abc" << Maybe(12) << Maybe(12) << Maybe(12);
    QTest::newRow("half to even below") << "12.5" << Maybe(12) << Maybe(12) << Maybe(12);
    QTest::newRow("half to even above") << "13.5" << Maybe(14) << Maybe(14) << Maybe(14);
    QTest::newRow("negative") << "-7" << Maybe(-7) << Maybe(-7) << Maybe(-7);
    // Text with no number still makes an entry of 0, but storedNumber32 gives nothing to store.
    QTest::newRow("empty is 0, but no stored number") << "" << Maybe(0) << Maybe(0) << none;
    QTest::newRow("letters are 0, but no stored number")
        << "garbage" << Maybe(0) << Maybe(0) << none;
    QTest::newRow("16-bit top") << "32767" << Maybe(32767) << Maybe(32767) << Maybe(32767);
    QTest::newRow("beyond 16 bits") << "40000" << none << Maybe(40000) << Maybe(40000);
    // 32767.5 rounds half-even to 32768, one past the 16-bit top, so only the 32-bit reads
    // succeed.
    QTest::newRow("rounds beyond 16 bits") << "32767.5" << none << Maybe(32768) << Maybe(32768);
    // 3000000000 is above qint32's 2147483647, so every read refuses it.
    QTest::newRow("beyond 32 bits") << "3000000000" << none << none << none;
}

void TestNumberEntry::entries()
{
    QFETCH(QString, text);
    QFETCH(Maybe, entry16);
    QFETCH(Maybe, entry32);
    QFETCH(Maybe, stored);
    // Widens the 16-bit result, so all three checks can share one column type.
    const auto as32 = [](std::optional<qint16> value) { return value ? Maybe(*value) : Maybe(); };
    QCOMPARE(as32(numberEntry16(text)), entry16);
    QCOMPARE(numberEntry32(text), entry32);
    QCOMPARE(storedNumber32(text), stored);
}

TELVARIN_TEST_MAIN(TestNumberEntry)
#include "tst_numberentry.moc"
