#include "adapters/line/LineInbox.h"
#include "support/TestMain.h"

// The inbox between the reader thread and the main thread, driven from one thread: what the
// watch answers, what input takes, and what a close keeps.

namespace {

// EOT "1" ENQ "2": a selection once four characters are in the buffer.
const QByteArray kSelection("\x04"
                            "1\x05"
                            "2");

} // namespace

class TestLineInbox : public QObject
{
    Q_OBJECT
private slots:
    void answersWhereTheSelectionEnds_data();
    void answersWhereTheSelectionEnds();
    void takingStopsAtTheAnsweredSelection_data();
    void takingStopsAtTheAnsweredSelection();
    void closeKeepsWhatCameAfterTheLastNotice();
    void selectionAnsweredOnTheClosedLineGoesWithIt_data();
    void selectionAnsweredOnTheClosedLineGoesWithIt();
};

// Each row: the engine's buffer and whether it answers, the bytes that came before it armed the
// watch and those that come after; whether a selection is answered on arming or on arrival,
// and what the next input takes.
void TestLineInbox::answersWhereTheSelectionEnds_data()
{
    QTest::addColumn<QByteArray>("buffered");
    QTest::addColumn<bool>("answering");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("onArming");
    QTest::addColumn<bool>("onArrival");
    QTest::addColumn<QByteArray>("taken");

    const QByteArray enq("\x05");
    QTest::newRow("arrives whole") << QByteArray(" ") << true << QByteArray() << kSelection + enq
                                   << false << true << kSelection;
    QTest::newRow("waiting when armed") << QByteArray(" ") << true << kSelection + enq
                                        << QByteArray() << true << false << kSelection;
    QTest::newRow("begun in the engine's buffer")
        << QByteArray("\x04"
                      "1")
        << true << QByteArray("\x05") << QByteArray("2") << false << true
        << QByteArray("\x05"
                      "2");
    QTest::newRow("not while a record is collected")
        << QByteArray() << false << QByteArray() << kSelection << false << false << kSelection;
    QTest::newRow("too short after the buffer was emptied")
        << QByteArray() << true << QByteArray() << QByteArray("1x2") << false << false
        << QByteArray("1x2");
}

void TestLineInbox::answersWhereTheSelectionEnds()
{
    QFETCH(QByteArray, buffered);
    QFETCH(bool, answering);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, onArming);
    QFETCH(bool, onArrival);
    QFETCH(QByteArray, taken);

    LineInbox inbox;
    QVERIFY(before.isEmpty() || !inbox.put(before));
    QCOMPARE(inbox.arm(buffered, answering), onArming);
    QCOMPARE(!after.isEmpty() && inbox.put(after), onArrival);
    const LineInbox::Taken input = inbox.take(0);
    QCOMPARE(input.bytes, taken);
    QCOMPARE(input.answered, onArming || onArrival);
}

// Each row: the input length. Bytes after an answered selection come with a later input.
void TestLineInbox::takingStopsAtTheAnsweredSelection_data()
{
    QTest::addColumn<int>("inputLen");
    QTest::newRow("all") << 0;
    QTest::newRow("3 at a time") << 3;
    QTest::newRow("1 at a time") << 1;
}

void TestLineInbox::takingStopsAtTheAnsweredSelection()
{
    QFETCH(int, inputLen);
    LineInbox inbox;
    inbox.arm(" ", true);
    QVERIFY(inbox.put(kSelection));
    QVERIFY(!inbox.put("record"));

    QByteArray selection;
    bool answered = false;
    while (!answered) {
        const LineInbox::Taken input = inbox.take(inputLen);
        QVERIFY(!input.bytes.isEmpty());
        QVERIFY(inputLen == 0 || input.bytes.size() <= inputLen);
        selection += input.bytes;
        answered = input.answered;
    }
    QCOMPARE(selection, kSelection);
    QByteArray record;
    while (record.size() < 6) {
        const LineInbox::Taken input = inbox.take(inputLen);
        QVERIFY(!input.bytes.isEmpty() && !input.answered);
        record += input.bytes;
    }
    QCOMPARE(record, QByteArray("record"));
}

// What the main thread was told of goes with the close; what came after waits for the next
// opening, and the watch, armed again, answers a selection in it.
void TestLineInbox::closeKeepsWhatCameAfterTheLastNotice()
{
    LineInbox inbox;
    inbox.arm(QByteArray(), false);
    inbox.put("told");
    QCOMPARE(inbox.notified(), qsizetype {4});
    inbox.put(kSelection);
    inbox.closed();

    QVERIFY(inbox.arm(" ", true));
    const LineInbox::Taken input = inbox.take(0);
    QCOMPARE(input.bytes, kSelection);
    QVERIFY(input.answered);
}

// Each row: whether the line goes on for the next opening (a network line held over a reopen),
// and what came after the selection answered. The main thread had not been told of them when
// the port closed (the selection's head start, say); the next opening takes none of them, and
// the next selection on it is answered.
void TestLineInbox::selectionAnsweredOnTheClosedLineGoesWithIt_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("closed") << false << QByteArray();
    QTest::newRow("closed with part of its record") << false << QByteArray("12  04");
    QTest::newRow("held with part of its record") << true << QByteArray("12  04");
}

void TestLineInbox::selectionAnsweredOnTheClosedLineGoesWithIt()
{
    QFETCH(bool, held);
    QFETCH(QByteArray, after);
    LineInbox inbox;
    inbox.arm(" ", true);
    QVERIFY(inbox.put("x" + kSelection));
    QVERIFY(after.isEmpty() || !inbox.put(after));
    if (held)
        inbox.held();
    else
        inbox.closed();

    QVERIFY(!inbox.arm(" ", true));
    const LineInbox::Taken none = inbox.take(0);
    QCOMPARE(none.bytes, QByteArray());
    QVERIFY(!none.answered);
    QVERIFY(inbox.put(kSelection));
    const LineInbox::Taken input = inbox.take(0);
    QCOMPARE(input.bytes, kSelection);
    QVERIFY(input.answered);
}

TELVARIN_TEST_MAIN(TestLineInbox)

#include "tst_lineinbox.moc"
