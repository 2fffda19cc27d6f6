/*
 * Tests how calls are stored in the two call memories, passed on to an overflow queue, dialled in
 * turn, moved between lines, written to files and restored from them, and cleared or entered by
 * hand through CallMemoryCommands. init() gives every test a fresh temporary program directory,
 * two empty memories, a record list, a ledger wired to all of them and a command object on top of
 * that ledger, all backed by fake prompts, login gate, dial-out and clock. Many tests then build a
 * second ledger on the same directory with restarted(), to check what a restarted program loads
 * from the files. The small helpers below turn memories and the overflow into room lists for
 * comparison.
 */
#include "config/Settings.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDialOut.h"
#include "fakes/FakeLoginGate.h"
#include "fakes/FakePrompts.h"
#include "intake/CallLedger.h"
#include "intake/CallMemory.h"
#include "intake/CallMemoryCommands.h"
#include "journal/RecordList.h"
#include "support/FileSizeLimit.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Reads slots 0 through kSlots inclusive, one index past the last slot, so a caller also sees that
// this extra index stays empty. Tests compare the result with a list of eleven empty strings to
// assert that nothing is stored anywhere.
QStringList slotsOf(const CallMemory &memory)
{
    QStringList rooms;
    for (int slot = 0; slot <= CallMemory::kSlots; ++slot)
        rooms << memory.Rufspeicher(slot);
    return rooms;
}

// The rooms of the memory's occupied slots, in slot order.
QStringList waiting(const CallMemory &memory)
{
    QStringList rooms;
    for (int slot = 0; slot < CallMemory::kSlots; ++slot) {
        if (!memory.Rufspeicher(slot).isEmpty())
            rooms << memory.Rufspeicher(slot);
    }
    return rooms;
}

// Rooms of the overflow queue, front first, which is the order in which they move into freed
// slots.
QStringList roomsOf(const std::deque<StoredCall> &calls)
{
    QStringList rooms;
    for (const StoredCall &call : calls)
        rooms << call.room;
    return rooms;
}

// Gives an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Fixture shared by all test functions. Its members are rebuilt by init() before each function, so
// no state or file carries over from one test to the next.
class TestCallMemory : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void storeGoesToFirstFreeSlotAfterWritePosition_data();
    void storeGoesToFirstFreeSlotAfterWritePosition();
    void fullMemoryTakesNoCall();
    void fullMemoriesPassCallsOn_data();
    void fullMemoriesPassCallsOn();
    void overflowMovesUpWhenASlotFrees();
    void duplicateCheckSpansMemoriesAndOverflow();
    void nextToDialIsRoundRobinFaultReportFirst();
    void lineOneUnusableMovesCallsToLineTwo();
    void moveNeverLeavesACallInNoFile_data();
    void moveNeverLeavesACallInNoFile();
    void copyLeftByACutMoveLoadsOnce_data();
    void copyLeftByACutMoveLoadsOnce();
    void handMadeFileLosesNoCallAndDoublesNone_data();
    void handMadeFileLosesNoCallAndDoublesNone();
    void ledgerComesBackFromItsFiles();
    void olderFilesLoadAndGetIdentities();
    void damagedRowsAreSkippedNeverDialled_data();
    void damagedRowsAreSkippedNeverDialled();
    void manualEntry_data();
    void manualEntry();
    void clearNeedsLoginThenHangsUpEmptiesAndSaves();
    void clearIsRefusedWithoutLogin();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    Settings m_settings;
    FakePrompts m_prompts;
    FakeLoginGate m_login;
    FakeDialOut m_dialOut;
    std::unique_ptr<CallMemory> m_memory1;
    std::unique_ptr<CallMemory> m_memory2;
    FakeClock m_clock;
    std::unique_ptr<RecordList> m_list;
    // The ledger under test. It holds references to the directory path, both memories, the record
    // list, the settings and the clock, so those must outlive it.
    std::unique_ptr<CallLedger> m_ledger;
    std::unique_ptr<CallMemoryCommands> m_commands;

    // A ledger on the same program directory, as a restarted program builds it.
    std::unique_ptr<CallLedger> restarted(CallMemory &memory1, CallMemory &memory2)
    {
        auto ledger = std::make_unique<CallLedger>(
            CallLedger::Services {m_dir->path(), memory1, memory2, *m_list, m_settings, m_clock});
        // Loads before returning, so the caller sees at once what the files restored. The record
        // list, settings and clock are shared with the fixture, so load messages land in m_list.
        ledger->load();
        return ledger;
    }
    // Full path of a file in the test's program directory.
    QString file(const char *name) const { return m_dir->filePath(QString::fromLatin1(name)); }
};

// Qt Test runs this before every test function. A new QTemporaryDir means each test starts with no
// memory, overflow or marker files on disk.
void TestCallMemory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = Settings();
    // Room numbers 0 to 499 are valid unless a test narrows the range; manualEntry() and
    // damagedRowsAreSkippedNeverDialled() do.
    m_settings.Zimmernr_min = 0;
    m_settings.Zimmernr_max = 499;
    m_prompts = FakePrompts();
    m_login = FakeLoginGate();
    m_dialOut = FakeDialOut();
    m_memory1 = std::make_unique<CallMemory>();
    m_memory2 = std::make_unique<CallMemory>();
    m_list = std::make_unique<RecordList>();
    m_ledger = std::make_unique<CallLedger>(
        CallLedger::Services {m_dir->path(), *m_memory1, *m_memory2, *m_list, m_settings, m_clock});
    // Commands work through the ledger just built, so they act on the same memories and files as
    // m_ledger.
    m_commands = std::make_unique<CallMemoryCommands>(m_dir->path(), *m_ledger,
        CallMemoryCommands::Services {m_prompts, m_login, m_dialOut, m_settings});
}

// The write position is the slot of the last store. A new call takes the first free slot after it,
// wrapping past the end. For example, with slots 9 and 0 occupied and position 8, slot 9 is taken,
// the search wraps to 0, also taken, and lands on 1.
void TestCallMemory::storeGoesToFirstFreeSlotAfterWritePosition_data()
{
    QTest::addColumn<QList<int>>("occupied");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("expectedSlot");
    // Position -1 is the fresh state, so the first store lands in slot 0.
    QTest::newRow("fresh start") << QList<int> {} << -1 << 0;
    QTest::newRow("after clearing") << QList<int> {} << 0 << 1;
    QTest::newRow("skips occupied slots") << QList<int> {3, 4} << 2 << 5;
    QTest::newRow("wraps around") << QList<int> {9, 0} << 8 << 1;
}

void TestCallMemory::storeGoesToFirstFreeSlotAfterWritePosition()
{
    QFETCH(QList<int>, occupied);
    QFETCH(int, position);
    QFETCH(int, expectedSlot);
    // To occupy slot s, the pointer is set to s - 1 first, so the store lands exactly at s; for
    // slot 0 that is -1. Rooms "9<s>" and identities 90 + s keep these calls apart from the call
    // under test.
    for (int slot : occupied) {
        m_memory1->setRufzeiger(static_cast<qint16>(slot - 1));
        m_memory1->Ruf_speichern(QStringLiteral("9%1").arg(slot), CallId(90 + slot));
    }
    m_memory1->setRufzeiger(static_cast<qint16>(position));
    // The spy is created after the setup stores, so it counts only the store being checked.
    QSignalSpy changed(m_memory1.get(), &CallMemory::slotChanged);
    QCOMPARE(m_memory1->Ruf_speichern(QStringLiteral("12"), 7), std::optional<int>(expectedSlot));
    QCOMPARE(m_memory1->Rufspeicher(expectedSlot), QStringLiteral("12"));
    QCOMPARE(m_memory1->callId(expectedSlot), CallId(7));
    QCOMPARE(m_memory1->slotOf(7), std::optional<int>(expectedSlot));
    QCOMPARE(m_memory1->Rufzeiger(), qint16(expectedSlot));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), expectedSlot);
    // Storing in memory 1 never touches memory 2.
    QCOMPARE(slotsOf(*m_memory2), QStringList(11));
}

// With every slot taken, a store returns no slot, emits nothing, leaves the write position where
// it was and overwrites no call.
void TestCallMemory::fullMemoryTakesNoCall()
{
    // Starting from position -1, these stores fill slots 0 up to the last in order, so slot i
    // holds room 100 + i.
    for (int i = 0; i < CallMemory::kSlots; ++i)
        m_memory1->Ruf_speichern(QString::number(100 + i), CallId(1 + i));
    m_memory1->setRufzeiger(6);
    QSignalSpy changed(m_memory1.get(), &CallMemory::slotChanged);
    QCOMPARE(m_memory1->Ruf_speichern(QStringLiteral("42"), 99), std::nullopt);
    QVERIFY(changed.isEmpty());
    QCOMPARE(m_memory1->Rufzeiger(), qint16(6));
    QCOMPARE(m_memory1->Rufspeicher(7), QStringLiteral("107"));
    // The index just past the last slot is never written.
    QCOMPARE(m_memory1->Rufspeicher(CallMemory::kSlots), QString());
}

// Thirty calls one after another: where each goes, and what the files and the record list
// hold afterwards.
void TestCallMemory::fullMemoriesPassCallsOn_data()
{
    QTest::addColumn<bool>("line2");
    QTest::addColumn<int>("inMemory1");
    QTest::addColumn<int>("inMemory2");
    QTest::addColumn<int>("overflowing");

    QTest::newRow("line 1 only: ten in memory 1, the rest overflow") << false << 10 << 0 << 20;
    QTest::newRow("both lines: ten each, the rest overflow") << true << 10 << 10 << 10;
}

void TestCallMemory::fullMemoriesPassCallsOn()
{
    QFETCH(bool, line2);
    QFETCH(int, inMemory1);
    QFETCH(int, inMemory2);
    QFETCH(int, overflowing);
    // Only line2Configured is set by the row; the other fields keep their defaults.
    LineAvailability lines;
    lines.line2Configured = line2;
    QSignalSpy overflow(m_ledger.get(), &CallLedger::overflowChanged);
    for (int room = 100; room < 130; ++room)
        m_ledger->admit(QString::number(room), lines);

    QCOMPARE(m_memory1->occupiedSlots(), inMemory1);
    QCOMPARE(m_memory2->occupiedSlots(), inMemory2);
    QCOMPARE(int(m_ledger->overflow().size()), overflowing);
    // Nothing was overwritten: every room is there exactly once, the first ten in memory 1.
    QStringList all = waiting(*m_memory1) + waiting(*m_memory2) + roomsOf(m_ledger->overflow());
    QCOMPARE(all.size(), 30);
    QCOMPARE(QSet<QString>(all.cbegin(), all.cend()).size(), 30);
    QCOMPARE(waiting(*m_memory1).first(), QStringLiteral("100"));
    QCOMPARE(roomsOf(m_ledger->overflow()).first(), QString::number(100 + inMemory1 + inMemory2));
    // overflowChanged fires once for each call that goes to the overflow.
    QCOMPARE(overflow.size(), overflowing);
    // Only one message is logged for the whole full stretch, not one per overflowing call.
    QCOMPARE(m_list->rowCount(), 2); // the header row and one "Rufspeicher voll"
    QCOMPARE(m_list->text(1), QStringLiteral("Rufspeicher voll"));
    QCOMPARE(m_list->colour(1), RecordList::Colour::Red);
    // The overflow file holds them in order, with their identities.
    const QList<QByteArray> rows = contentOf(file("last_Calls_Ueberlauf.txt")).split('\n');
    // Each row ends in a line break, so splitting on '\n' yields one more element than there are
    // rows.
    QCOMPARE(rows.size(), overflowing + 1);
    // A row is the quoted room, the attempt counter (0 here) and then the call's identity.
    QVERIFY(
        rows.first().startsWith("\"" + QByteArray::number(100 + inMemory1 + inMemory2) + "\",0,"));
}

void TestCallMemory::overflowMovesUpWhenASlotFrees()
{
    LineAvailability lines;
    for (int room = 100; room < 112; ++room)
        m_ledger->admit(QString::number(room), lines);
    QCOMPARE(roomsOf(m_ledger->overflow()), (QStringList {"110", "111"}));
    // A fault report on a full memory goes to the overflow's front.
    m_ledger->placeFaultTarget(1, QStringLiteral("499"), lines);
    QCOMPARE(roomsOf(m_ledger->overflow()), (QStringList {"499", "110", "111"}));

    // The overflow's first call takes a freed slot at once.
    m_ledger->settle(m_memory1->callId(3));
    QCOMPARE(m_memory1->Rufspeicher(3), QStringLiteral("499"));
    // The call keeps its fault-target mark when it moves from the overflow into a slot.
    QVERIFY(m_ledger->isFaultTarget(m_memory1->callId(3)));
    QCOMPARE(roomsOf(m_ledger->overflow()), (QStringList {"110", "111"}));
    // A new call queues behind the overflow.
    m_ledger->admit(QStringLiteral("200"), lines);
    QCOMPARE(roomsOf(m_ledger->overflow()), (QStringList {"110", "111", "200"}));
    // Each freed slot takes the overflow's current front call, here 110.
    m_ledger->settle(m_memory1->callId(4));
    QCOMPARE(m_memory1->Rufspeicher(4), QStringLiteral("110"));
    // Once the overflow is empty again, the next full memory is told anew.
    for (int slot : {5, 6})
        m_ledger->settle(m_memory1->callId(slot));
    QVERIFY(m_ledger->overflow().empty());
    QVERIFY(!QFile::exists(file("last_Calls_Ueberlauf.txt")));
    QCOMPARE(m_memory1->occupiedSlots(), CallMemory::kSlots);
    const int rowsBefore = m_list->rowCount();
    m_ledger->admit(QStringLiteral("300"), lines);
    QCOMPARE(m_list->rowCount(), rowsBefore + 1);
    QCOMPARE(m_list->text(1), QStringLiteral("Rufspeicher voll"));
    QCOMPARE(roomsOf(m_ledger->overflow()), QStringList {"300"});
}

// With both lines, rooms 100 to 124 fill memory 1 (100 to 109), memory 2 (110 to 119) and the
// overflow (120 to 124), so the three probes check one place each.
void TestCallMemory::duplicateCheckSpansMemoriesAndOverflow()
{
    LineAvailability lines;
    lines.line2Configured = true;
    for (int room = 100; room < 125; ++room)
        m_ledger->admit(QString::number(room), lines);
    // "0115" is found although room 115 was admitted without the zero, so rooms are compared by
    // number, not by text.
    for (const char *room : {"100", "0115", "124"})
        QVERIFY2(m_ledger->holds(QString::fromLatin1(room)), room);
    QVERIFY(!m_ledger->holds(QStringLiteral("125")));
}

void TestCallMemory::nextToDialIsRoundRobinFaultReportFirst()
{
    LineAvailability lines;
    for (int room = 100; room < 104; ++room)
        m_ledger->admit(QString::number(room), lines);
    // nextToDial is dereferenced without a check because each call here has a slot to offer.
    // dialling() followed by countAttempt() records one unanswered attempt, which raises that
    // call's counter.
    const auto dialAndMiss = [this] {
        const int slot = *m_ledger->nextToDial(1);
        const QString room = m_memory1->Rufspeicher(slot);
        m_ledger->dialling(m_memory1->callId(slot));
        m_ledger->countAttempt(m_memory1->callId(slot));
        return room;
    };
    QStringList order;
    for (int i = 0; i < 8; ++i)
        order << dialAndMiss();
    // With equal counters the four calls take turns in slot order, and each comes round again only
    // after all the others.
    QCOMPARE(order, (QStringList {"100", "101", "102", "103", "100", "101", "102", "103"}));
    // A new call is dialled before the others' third attempts, a fault report before all.
    m_ledger->admit(QStringLiteral("104"), lines);
    m_ledger->placeFaultTarget(1, QStringLiteral("499"), lines);
    QCOMPARE(dialAndMiss(), QStringLiteral("499"));
    QCOMPARE(dialAndMiss(), QStringLiteral("104"));
    // Then each takes its turn: the new call's second attempt waits for the others' third.
    order.clear();
    // After the jump ahead, 100 to 103 take their third attempt, then 499 and 104 their second, so
    // a call with more attempts never goes before one with fewer.
    for (int i = 0; i < 6; ++i)
        order << dialAndMiss();
    QCOMPARE(order, (QStringList {"100", "101", "102", "103", "499", "104"}));
}

void TestCallMemory::lineOneUnusableMovesCallsToLineTwo()
{
    LineAvailability lines;
    lines.line2Configured = true;
    for (int room = 100; room < 103; ++room)
        m_ledger->admit(QString::number(room), lines);
    const CallId first = m_memory1->callId(0);
    // The first call gets one attempt before the move, so the test can check that its counter
    // moves with it.
    m_ledger->countAttempt(first);
    lines.line1Usable = false;
    m_ledger->rebalance(lines);
    QCOMPARE(waiting(*m_memory1), QStringList());
    QCOMPARE(waiting(*m_memory2), (QStringList {"100", "101", "102"}));
    // find() still locates the call by its identity after the move and reports its new line and
    // slot; the counter of 1 arrives in memory 2.
    QCOMPARE(m_ledger->find(first)->line, 2);
    QCOMPARE(m_memory2->Rufwiederholung(m_ledger->find(first)->slot), qint16(1));
    // New calls go to line 2 directly; they stay there when line 1 is back.
    QCOMPARE(m_ledger->admit(QStringLiteral("103"), lines).line, 2);
    lines.line1Usable = true;
    m_ledger->rebalance(lines);
    QCOMPARE(waiting(*m_memory2).size(), 4);
    // Without line 2 they stay in memory 1.
    CallMemory memory1, memory2;
    // A separate pair of memories and a ledger on the same directory let this case run apart from
    // the fixture's memories.
    auto alone = restarted(memory1, memory2);
    LineAvailability noLine2;
    noLine2.line1Usable = false;
    alone->admit(QStringLiteral("200"), noLine2);
    alone->rebalance(noLine2);
    QCOMPARE(waiting(memory1), QStringList {"200"});
}

// A move writes the call's new file before the old one: when the new file cannot be written
// (the disk is full), the call stays where it was, on disk too.
void TestCallMemory::moveNeverLeavesACallInNoFile_data()
{
    QTest::addColumn<bool>("fromOverflow");
    QTest::newRow("memory 1 to memory 2") << false;
    QTest::newRow("overflow to memory 1") << true;
}

void TestCallMemory::moveNeverLeavesACallInNoFile()
{
    QFETCH(bool, fromOverflow);
    LineAvailability lines;
    lines.line2Configured = !fromOverflow;
    const int calls = fromOverflow ? CallMemory::kSlots + 1 : 3;
    for (int room = 100; room < 100 + calls; ++room)
        m_ledger->admit(QString::number(room), lines);
    if (fromOverflow)
        m_ledger->settle(m_memory1->callId(0));
    else
        lines.line1Usable = false;
    {
        // Room enough to remove a file, none to write a memory.
        const FileSizeLimit full(20);
        // The test only means something if the size limit really took effect.
        QVERIFY(full.set());
        m_ledger->rebalance(lines);
    }
    CallMemory memory1, memory2;
    auto again = restarted(memory1, memory2);
    // Room 100 was settled in the overflow case, so only the rooms from 101 onward must still be
    // held there.
    for (int room = fromOverflow ? 101 : 100; room < 100 + calls; ++room)
        QVERIFY2(again->holds(QString::number(room)), qPrintable(QString::number(room)));
}

// A kill between a move's two writes leaves the call in both files: it is loaded once, and the
// file with the copy is written again without it.
void TestCallMemory::copyLeftByACutMoveLoadsOnce_data()
{
    QTest::addColumn<QString>("copyFile");
    QTest::newRow("memory 1 and memory 2") << "last_Calls2.txt";
    QTest::newRow("memory 1 and the overflow") << "last_Calls_Ueberlauf.txt";
}

void TestCallMemory::copyLeftByACutMoveLoadsOnce()
{
    QFETCH(QString, copyFile);
    // Both files get the same row: room 12, counter 4, identity 77, as if a move had been cut off
    // between its two writes.
    for (const QString &name : {QStringLiteral("last_Calls.txt"), copyFile}) {
        QFile row(m_dir->filePath(name));
        QVERIFY(row.open(QIODevice::WriteOnly));
        row.write("\"12\",4,77\r\n");
    }
    auto ledger = restarted(*m_memory1, *m_memory2);
    // The copy in memory 1's file is the one kept, with its counter intact, and nothing is loaded
    // from the other file.
    QCOMPARE(waiting(*m_memory1), QStringList {"12"});
    QCOMPARE(m_memory1->Rufwiederholung(0), qint16(4));
    QCOMPARE(waiting(*m_memory2), QStringList());
    QVERIFY(ledger->overflow().empty());
    QVERIFY(!QFile::exists(m_dir->filePath(copyFile)));
}

// A memory file edited by hand: rows beyond the ten slots wait in the overflow, a room written
// twice waits once.
void TestCallMemory::handMadeFileLosesNoCallAndDoublesNone_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("memory1");
    QTest::addColumn<QStringList>("overflow");
    QByteArray twelve;
    for (int room = 100; room < 112; ++room)
        twelve += "\"" + QByteArray::number(room) + "\",0," + QByteArray::number(room) + "\r\n";
    QStringList firstTen;
    for (int room = 100; room < 110; ++room)
        firstTen << QString::number(room);
    QTest::newRow("twelve rows") << twelve << firstTen << QStringList {"110", "111"};
    // Rows map to slots by position, so ten empty rows use up all ten slots and the eleventh row,
    // room 12 with counter 2, goes to the overflow.
    QTest::newRow("ten empty rows, then a call")
        << QByteArray("\"\",0\r\n").repeated(10) + "\"12\",2,5\r\n"
        << QStringList() << QStringList {"12"};
    // "012" counts as the same room as "12" and is dropped, although its identity 7 differs.
    QTest::newRow("a room twice") << QByteArray("\"12\",0,5\r\n\"13\",0,6\r\n\"012\",0,7\r\n")
                                  << QStringList {"12", "13"} << QStringList();
}

void TestCallMemory::handMadeFileLosesNoCallAndDoublesNone()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, memory1);
    QFETCH(QStringList, overflow);
    QFile made(file("last_Calls.txt"));
    QVERIFY(made.open(QIODevice::WriteOnly));
    made.write(content);
    made.close();
    auto ledger = restarted(*m_memory1, *m_memory2);
    QCOMPARE(waiting(*m_memory1), memory1);
    QCOMPARE(roomsOf(ledger->overflow()), overflow);
    // Written back as loaded: a second start finds the same.
    CallMemory memory1Again, memory2Again;
    auto again = restarted(memory1Again, memory2Again);
    QCOMPARE(waiting(memory1Again), memory1);
    QCOMPARE(roomsOf(again->overflow()), overflow);
}

void TestCallMemory::ledgerComesBackFromItsFiles()
{
    LineAvailability lines;
    lines.line2Configured = true;
    // Both lines with 23 rooms: 100 to 109 in memory 1, 110 to 119 in memory 2, and 120 to 122 in
    // the overflow.
    for (int room = 100; room < 123; ++room)
        m_ledger->admit(QString::number(room), lines);
    m_ledger->countAttempt(m_memory2->callId(4));
    // Settling slot 2 of memory 1 lets room 120 move into it. After this step the saved files must
    // reflect the move and the attempt counted in memory 2.
    m_ledger->settle(m_memory1->callId(2));

    CallMemory memory1, memory2;
    auto again = restarted(memory1, memory2);
    for (int slot = 0; slot < CallMemory::kSlots; ++slot) {
        QCOMPARE(memory1.Rufspeicher(slot), m_memory1->Rufspeicher(slot));
        QCOMPARE(memory1.callId(slot), m_memory1->callId(slot));
        QCOMPARE(memory2.Rufspeicher(slot), m_memory2->Rufspeicher(slot));
        QCOMPARE(memory2.Rufwiederholung(slot), m_memory2->Rufwiederholung(slot));
        QCOMPARE(memory2.callId(slot), m_memory2->callId(slot));
    }
    QCOMPARE(roomsOf(again->overflow()), roomsOf(m_ledger->overflow()));
    // New identities stay above every one on disk, even with the clock set back.
    m_clock.current = m_clock.current.addYears(-1);
    const CallId newest = again->admit(QStringLiteral("300"), lines).id;
    QVERIFY(newest > again->overflow().front().id);
    QVERIFY(newest > m_ledger->overflow().back().id);
}

void TestCallMemory::olderFilesLoadAndGetIdentities()
{
    QFile old(file("last_Calls.txt"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Rows with only two fields, room and counter, and no identity. The empty second row keeps
    // slot 1 empty, so room 14 lands in slot 2.
    old.write("\"12\",3\r\n\"\",0\r\n\"14\",0\r\n");
    old.close();
    auto ledger = restarted(*m_memory1, *m_memory2);
    QCOMPARE(m_memory1->Rufspeicher(0), QStringLiteral("12"));
    QCOMPARE(m_memory1->Rufwiederholung(0), qint16(3));
    QCOMPARE(m_memory1->Rufspeicher(2), QStringLiteral("14"));
    // Loading gives each such call a nonzero identity, different from every other call's.
    QVERIFY(m_memory1->callId(0) != 0);
    QVERIFY(m_memory1->callId(2) != m_memory1->callId(0));
    // The file now carries them.
    QVERIFY(contentOf(file("last_Calls.txt"))
                .startsWith("\"12\",3," + QByteArray::number(m_memory1->callId(0)) + "\r\n"));
}

void TestCallMemory::damagedRowsAreSkippedNeverDialled_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("loaded");
    QTest::addColumn<int>("damaged");

    // Each damaged case has exactly one bad row next to a good room 13. Only the good row is
    // loaded, and the bad one is counted.
    QTest::newRow("missing quote")
        << QByteArray("\"12,0\r\n\"13\",0\r\n") << QStringList {"13"} << 1;
    QTest::newRow("letters in the room")
        << QByteArray("\"1a2\",0\r\n\"13\",0\r\n") << QStringList {"13"} << 1;
    // Room 500 is damaged under the maximum of 400 that the test sets.
    QTest::newRow("room out of range")
        << QByteArray("\"500\",0\r\n\"13\",0\r\n") << QStringList {"13"} << 1;
    // A negative attempt counter makes the row damaged, so nothing at all is loaded.
    QTest::newRow("negative counter") << QByteArray("\"12\",-1\r\n") << QStringList() << 1;
    // Room 499 is above the test's maximum of 400 but is loaded because it equals Stoer_Ziel.
    QTest::newRow("fault target kept") << QByteArray("\"499\",0,5\r\n") << QStringList {"499"} << 0;
    // A well-formed file that mixes an empty row, counters and identities produces no damage
    // message and no .bad file.
    QTest::newRow("sound file") << QByteArray("\"12\",0,5\r\n\"\",0\r\n\"13\",2,6\r\n")
                                << QStringList {"12", "13"} << 0;
}

void TestCallMemory::damagedRowsAreSkippedNeverDialled()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, loaded);
    QFETCH(int, damaged);
    m_settings.Stoer_Ziel = QStringLiteral("499");
    m_settings.Zimmernr_max = 400;
    QFile memoryFile(file("last_Calls.txt"));
    QVERIFY(memoryFile.open(QIODevice::WriteOnly));
    memoryFile.write(content);
    memoryFile.close();

    auto ledger = restarted(*m_memory1, *m_memory2);
    QCOMPARE(waiting(*m_memory1), loaded);
    // Counts record-list rows after the header that name the memory file, so each damaged row must
    // produce exactly one message.
    int lines = 0;
    for (int row = 1; row < m_list->rowCount(); ++row)
        lines += m_list->text(row).contains(QLatin1String("last_Calls.txt")) ? 1 : 0;
    QCOMPARE(lines, damaged);
    QCOMPARE(QFile::exists(file("last_Calls.txt.bad")), damaged != 0);
    // The .bad file keeps the original file byte for byte, damaged rows included.
    if (damaged != 0)
        QCOMPARE(contentOf(file("last_Calls.txt.bad")), content);
}

void TestCallMemory::manualEntry_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<qint16>("min");
    QTest::addColumn<QString>("stored"); // empty: refused with the message
    // stored is the room expected in slot 0. Rows with an empty stored value expect a refusal: the
    // range message and no store.
    QTest::newRow("plain") << 1 << std::optional<QString>(QStringLiteral("123")) << qint16(0)
                           << "123";
    // Halves round to even, so 12.5 becomes 12 and 13.5 becomes 14.
    QTest::newRow("half to even down")
        << 1 << std::optional<QString>(QStringLiteral("12.5")) << qint16(0) << "12";
    QTest::newRow("half to even up")
        << 2 << std::optional<QString>(QStringLiteral("13.5")) << qint16(0) << "14";
    QTest::newRow("text after the number")
        << 1 << std::optional<QString>(QStringLiteral(" 7 Bad")) << qint16(0) << "7";
    // An empty answer and a cancelled prompt are both taken as room 0. That is accepted with the
    // minimum at 0 and refused once the minimum is 1.
    QTest::newRow("empty answer is room 0")
        << 1 << std::optional<QString>(QString()) << qint16(0) << "0";
    QTest::newRow("cancel is room 0") << 1 << std::optional<QString>() << qint16(0) << "0";
    QTest::newRow("cancel below minimum") << 1 << std::optional<QString>() << qint16(1) << "";
    // 500 is above the maximum of 499 set in init(), and 10000, a number past 16 bits and a
    // negative number are refused as well.
    QTest::newRow("above maximum")
        << 1 << std::optional<QString>(QStringLiteral("500")) << qint16(0) << "";
    QTest::newRow("10000") << 1 << std::optional<QString>(QStringLiteral("10000")) << qint16(0)
                           << "";
    QTest::newRow("beyond 16 bits")
        << 1 << std::optional<QString>(QStringLiteral("99999999999")) << qint16(0) << "";
    QTest::newRow("negative") << 1 << std::optional<QString>(QStringLiteral("-3")) << qint16(0)
                              << "";
}

void TestCallMemory::manualEntry()
{
    QFETCH(int, line);
    QFETCH(std::optional<QString>, answer);
    QFETCH(qint16, min);
    QFETCH(QString, stored);
    m_settings.Zimmernr_min = min;
    // The fake prompt hands back this queued answer to the single input prompt.
    m_prompts.textAnswers.enqueue(answer);
    m_commands->Ruf_manuell(line);

    QCOMPARE(m_prompts.inputPrompts,
        QStringList {QStringLiteral("Zimmer Nummer eingeben: |Zimmer-Nummer manuell eingeben")});
    CallMemory &target = line == 2 ? *m_memory2 : *m_memory1;
    CallMemory &other = line == 2 ? *m_memory1 : *m_memory2;
    if (stored.isEmpty()) {
        QCOMPARE(m_prompts.messages,
            QStringList {QStringLiteral(" Zimmer Nummer war zu groß oder zu klein !")});
        // A refused entry stores nothing, so the write position stays at its fresh value of -1.
        QCOMPARE(target.Rufzeiger(), qint16(-1));
    } else {
        QVERIFY(m_prompts.messages.isEmpty());
        QCOMPARE(target.Rufspeicher(0), stored);
    }
    // Only the chosen line's memory is touched, and a manual entry dials nothing.
    QCOMPARE(other.Rufzeiger(), qint16(-1));
    QVERIFY(m_dialOut.calls.isEmpty());
}

void TestCallMemory::clearNeedsLoginThenHangsUpEmptiesAndSaves()
{
    QFile marker(m_dir->filePath("L2_ok.dat"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    m_memory2->Ruf_speichern(QStringLiteral("1"), 1);
    m_memory2->Ruf_speichern(QStringLiteral("2"), 2);
    // The fake gate logs in when it runs, so the clear may go ahead.
    m_login.loginAtGate = true;

    m_commands->Ruf_clear(2);
    QCOMPARE(m_login.gateRuns, 1);
    QVERIFY(!marker.exists());
    QCOMPARE(m_dialOut.calls, QStringList {QStringLiteral("auflegen 2")});
    QCOMPARE(slotsOf(*m_memory2), QStringList(11));
    // After a clear the write position is 0, so the next call lands in slot 1, as the next lines
    // show.
    QCOMPARE(m_memory2->Rufzeiger(), qint16(0));

    m_memory2->Ruf_speichern(QStringLiteral("3"), 3);
    QCOMPARE(m_memory2->Rufspeicher(1), QStringLiteral("3"));
}

void TestCallMemory::clearIsRefusedWithoutLogin()
{
    m_memory1->Ruf_speichern(QStringLiteral("5"), 5);
    // Without a login, and with a gate that does not log in, the clear is refused after the gate
    // has run once.
    m_commands->Ruf_clear(1);
    QCOMPARE(m_login.gateRuns, 1);
    QCOMPARE(m_memory1->Rufspeicher(0), QStringLiteral("5"));
    QVERIFY(m_dialOut.calls.isEmpty());

    // Logged in, but the program is ending: nothing is cleared.
    m_login.loggedIn = true;
    m_login.ending = true;
    m_commands->Ruf_clear(1);
    QCOMPARE(m_memory1->Rufspeicher(0), QStringLiteral("5"));
    QVERIFY(m_dialOut.calls.isEmpty());

    m_login.ending = false;
    m_commands->Ruf_clear(1);
    // The gate count stays at 1: once logged in, a clear does not run the gate again.
    QCOMPARE(m_login.gateRuns, 1);
    QCOMPARE(m_memory1->Rufspeicher(0), QString());
}

TELVARIN_TEST_MAIN(TestCallMemory)
#include "tst_callmemory.moc"
