/*
 * Checks DialOutTrace against a real RecordList and ProtocolFiles over a temporary directory, with
 * the fake clock fixing date and time. ausgabe puts a line with date and time appended at the top
 * of the list in grey. addLine trims the oldest rows once the list passes 400, and protokol_save
 * writes a column-aligned outcome line to the protocol file. The newest line lands at row 1, below
 * row 0, which stays empty.
 */
#include "dialout/DialOutRecords.h"
#include "fakes/FakeClock.h"
#include "journal/ProtocolFiles.h"
#include "journal/RecordList.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A file that cannot be opened reads as <missing>, so the comparison fails instead of matching an
// empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Lets Colour serve as a QTest data column.
Q_DECLARE_METATYPE(RecordList::Colour)

class TestDialOutRecords : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void ausgabeAddsDatedGreyLine_data();
    void ausgabeAddsDatedGreyLine();
    void linesTrimTheListAbove400Rows_data();
    void linesTrimTheListAbove400Rows();
    void outcomeLine_data();
    void outcomeLine();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    FakeClock m_clock;
};

// init runs before every data row, so each row gets a fresh directory and no protocol file from an
// earlier row reaches its comparison.
void TestDialOutRecords::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_clock.current = QDateTime(QDate(2026, 12, 11), QTime(21, 8, 13));
}

void TestDialOutRecords::ausgabeAddsDatedGreyLine_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("line");
    QTest::newRow("evening") << QDateTime(QDate(2026, 12, 11), QTime(21, 8, 13))
                             << "Auflegen   11.12.2026   21:08:13";
    // Day, month, hours, minutes and seconds get leading zeros, and hours run on the 24-hour
    // clock.
    QTest::newRow("leading zeros, 24 hours")
        << QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5)) << "Auflegen   02.01.2027   03:04:05";
}

void TestDialOutRecords::ausgabeAddsDatedGreyLine()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, line);
    m_clock.current = now;
    RecordList list;
    ProtocolFiles protocol(m_dir->path(), m_clock);
    DialOutTrace trace(list, protocol, m_clock);
    trace.ausgabe(QStringLiteral("Ruf 1"));
    trace.ausgabe(QStringLiteral("Auflegen"));
    // Two ausgabe calls leave row 0 empty and the second, newer line at row 1.
    QCOMPARE(list.rowCount(), 3);
    QCOMPARE(list.text(0), QString());
    QCOMPARE(list.text(1), line);
    QCOMPARE(list.colour(1), RecordList::Colour::Grey);
}

void TestDialOutRecords::linesTrimTheListAbove400Rows_data()
{
    QTest::addColumn<bool>("dated"); // ausgabe, else addLine
    QTest::addColumn<int>("dropped"); // addLine's rows dropped above 400
    QTest::addColumn<RecordList::Colour>("colour");
    QTest::addColumn<int>("rowsBefore"); // header included
    QTest::addColumn<int>("rowsAfter");
    using C = RecordList::Colour;
    // rowsBefore counts row 0, as the setup loop adds rowsBefore - 1 untrimmed lines. One line
    // added to 400 rows makes 401, above the limit: ausgabe trims back to 400, addLine given 2
    // drops two bottom rows to 399, and a red line given 0 stays at 401.
    QTest::newRow("ausgabe below the limit") << true << 0 << C::Grey << 399 << 400;
    QTest::newRow("ausgabe drops one") << true << 0 << C::Grey << 400 << 400;
    QTest::newRow("start line below the limit") << false << 2 << C::Grey << 399 << 400;
    QTest::newRow("start line drops two") << false << 2 << C::Grey << 400 << 399;
    QTest::newRow("fault line is not trimmed") << false << 0 << C::Red << 400 << 401;
}

void TestDialOutRecords::linesTrimTheListAbove400Rows()
{
    QFETCH(bool, dated);
    QFETCH(int, dropped);
    QFETCH(RecordList::Colour, colour);
    QFETCH(int, rowsBefore);
    QFETCH(int, rowsAfter);
    RecordList list;
    for (int row = 1; row < rowsBefore; ++row)
        list.addLine(QString::number(row), RecordList::Colour::Yellow, RecordList::Trim::No);
    ProtocolFiles protocol(m_dir->path(), m_clock);
    DialOutTrace trace(list, protocol, m_clock);

    if (dated)
        trace.ausgabe(QStringLiteral("new"));
    else
        trace.addLine(QStringLiteral("new"), colour, dropped);
    QCOMPARE(list.rowCount(), rowsAfter);
    QVERIFY(list.text(1).startsWith(QStringLiteral("new")));
    QCOMPARE(list.colour(1), colour);
    QCOMPARE(list.text(2), QString::number(rowsBefore - 1));
    const int removed = rowsBefore + 1 - rowsAfter;
    QCOMPARE(list.text(rowsAfter - 1), QString::number(1 + removed)); // the oldest lines went
}

void TestDialOutRecords::outcomeLine_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint16>("abgenommen");
    QTest::addColumn<QByteArray>("line");
    // Items fill print zones of 14 columns: date, time and room, then the text from column 42.
    // After the text, padding runs to the next zone and the number is printed with a blank before
    // and after it. The 19-character text of the next row ends at column 61, nine blanks reach 70,
    // then " 2 " follows.
    QTest::newRow("taken")
        << "212"
        << "Ruf wurde angenommen (Speicher 2)" << qint16(1)
        << QByteArray("11.12.2026    21:08:13      212           Ruf wurde angenommen (Speicher 2)"
                      "          1 \r\n");
    QTest::newRow("ended with another reason")
        << "212"
        << "Ruf 30 x wiederholt" << qint16(2)
        << QByteArray(
               "11.12.2026    21:08:13      212           Ruf 30 x wiederholt          2 \r\n");
    // An empty room still takes its full zone of 14 blanks.
    QTest::newRow("not taken, no room")
        << ""
        << "keine Wahlverbindung" << qint16(0)
        << QByteArray(
               "11.12.2026    21:08:13                    keine Wahlverbindung         0 \r\n");
}

void TestDialOutRecords::outcomeLine()
{
    QFETCH(QString, room);
    QFETCH(QString, text);
    QFETCH(qint16, abgenommen);
    QFETCH(QByteArray, line);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Protokolle")));
    RecordList list;
    ProtocolFiles protocol(m_dir->path(), m_clock);
    DialOutTrace(list, protocol, m_clock).protokol_save(room, text, abgenommen);
    QCOMPARE(readFile(protocol.protocolFilePath()), line);
    // Saving the outcome adds no row to the record list.
    QCOMPARE(list.rowCount(), 1);
}

TELVARIN_TEST_MAIN(TestDialOutRecords)
#include "tst_dialoutrecords.moc"
