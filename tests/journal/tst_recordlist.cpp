/*
 * Exercises RecordList, a list model whose row 0 is an empty header that clear and removeBottomRow
 * leave in place, with the newest line inserted just below it. A model tester watches consistency
 * while rows change. The tests cover text, colour, the trimming limit of 400 rows and the fixed
 * layout of analysis lines.
 */
#include "journal/RecordList.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

class TestRecordList : public QObject
{
    Q_OBJECT
private slots:
    void newestLineIsRowOneUnderEmptyHeader();
    void trimmingKeepsFourHundredRows();
    void clearKeepsHeader();
    void analysisLineLayout_data();
    void analysisLineLayout();
};

void TestRecordList::newestLineIsRowOneUnderEmptyHeader()
{
    RecordList list;
    // Fails the test on any inconsistent model signal or data during the calls below.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy added(&list, &RecordList::lineAdded);
    list.addLine(QStringLiteral("first"), RecordList::Colour::Yellow, RecordList::Trim::No);
    list.addLine(QStringLiteral("second"), RecordList::Colour::Red, RecordList::Trim::Yes);
    QCOMPARE(list.rowCount(), 3);
    QCOMPARE(list.text(0), QString());
    QCOMPARE(list.text(1), QStringLiteral("second"));
    QCOMPARE(list.text(2), QStringLiteral("first"));
    QCOMPARE(list.data(list.index(2), RecordList::ColourRole).toUInt(), 0xFFFF80u);
    QCOMPARE(list.data(list.index(1), RecordList::ColourRole).toUInt(), 0xFF8080u);
    QCOMPARE(added.size(), 2);

    // setColour changes the colour of an existing row in place.
    list.setColour(1, RecordList::Colour::Grey);
    QCOMPARE(list.colour(1), RecordList::Colour::Grey);
}

void TestRecordList::trimmingKeepsFourHundredRows()
{
    RecordList list;
    for (int i = 0; i < 405; ++i)
        list.addLine(QString::number(i), RecordList::Colour::None, RecordList::Trim::No);
    QCOMPARE(list.rowCount(), 406);
    list.addLine(QStringLiteral("trimmed once"), RecordList::Colour::Grey, RecordList::Trim::Yes);
    QCOMPARE(list.rowCount(), 406);
    QCOMPARE(list.text(1), QStringLiteral("trimmed once"));
    QCOMPARE(list.text(405), QStringLiteral("1"));

    RecordList small;
    for (int i = 0; i < 399; ++i)
        small.addLine(QString::number(i), RecordList::Colour::None, RecordList::Trim::Yes);
    QCOMPARE(small.rowCount(), 400);
    small.addLine(QStringLiteral("401st row"), RecordList::Colour::None, RecordList::Trim::Yes);
    QCOMPARE(small.rowCount(), 400);
    QCOMPARE(small.text(399), QStringLiteral("1"));
}

void TestRecordList::clearKeepsHeader()
{
    RecordList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.addLine(QStringLiteral("x"), RecordList::Colour::None, RecordList::Trim::No);
    // Both clear and removeBottomRow on a header-only list leave the header row.
    list.clear();
    QCOMPARE(list.rowCount(), 1);
    list.removeBottomRow();
    QCOMPARE(list.rowCount(), 1);
}

void TestRecordList::analysisLineLayout_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("line");

    // The label is padded with blanks to 45 characters (6 + 39 here), followed by three blanks and
    // the value between arrow marks. A label longer than 45 is never cut.
    QTest::newRow("short label padded to 45") << "NST ->"
                                              << "12"
                                              << "NST ->" + QString(39, u' ') + "   ---->12<----";
    QTest::newRow("empty value") << "NST ->"
                                 << ""
                                 << "NST ->" + QString(39, u' ') + "   ----><----";
    QTest::newRow("label of 45 characters")
        << QString(45, u'L') << "7" << QString(45, u'L') + "   ---->7<----";
    QTest::newRow("label longer than 45 kept whole")
        << QString(46, u'L') << "7" << QString(46, u'L') + "   ---->7<----";
}

void TestRecordList::analysisLineLayout()
{
    QFETCH(QString, label);
    QFETCH(QString, value);
    QFETCH(QString, line);

    RecordList list;
    list.addLine(QStringLiteral("before"), RecordList::Colour::Yellow, RecordList::Trim::No);
    // Analyse_Ausgabe puts its line at row 1 in grey, above the earlier line, just as addLine
    // would.
    list.Analyse_Ausgabe(label, value);

    QCOMPARE(list.rowCount(), 3);
    QCOMPARE(list.text(1), line);
    QCOMPARE(list.colour(1), RecordList::Colour::Grey);
    QCOMPARE(list.text(2), QStringLiteral("before"));
}

TELVARIN_TEST_MAIN(TestRecordList)
#include "tst_recordlist.moc"
