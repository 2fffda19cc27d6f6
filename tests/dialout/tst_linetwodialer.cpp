/*
 * Exercises the line-2 dial-out in LineTwoDialer, driving it tick by tick with a fixed clock and a
 * fake program starter inside a fresh temporary program directory for each test. LineTwo wires the
 * dialer to its call memory, memory file, record list, protocol files, watchdog counter and
 * statistics. The tests steer a call only through what the dialler would leave on disk:
 * disconnect.dat ends a ringing call, and its reason decides whether the call counts as taken.
 * Each test fills memory slots or settings, ticks, and then checks the recorded starts, the trace,
 * the protocol lines, the slots and counters, and the files in the directory. LineTwoDialOut lets
 * CallMemoryCommands reach the same line, and the last test runs the real QtProgramStarter.
 */
#include "adapters/QtProgramStarter.h"
#include "config/Settings.h"
#include "dialout/DialOutRecords.h"
#include "dialout/LineTwoDialer.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeLoginGate.h"
#include "fakes/FakeProgramStarter.h"
#include "fakes/FakePrompts.h"
#include "intake/CallMemory.h"
#include "intake/CallMemoryCommands.h"
#include "intake/DialOut.h"
#include "journal/CallStatistics.h"
#include "journal/ProtocolFiles.h"
#include "journal/RecordList.h"
#include "supervision/WatchdogCounter.h"
#include "support/TestMain.h"
#include "support/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Line 2 with everything it works on, in one program directory.
struct LineTwo
{
    explicit LineTwo(const QString &App_Pfad)
        : dir(App_Pfad)
    {
        // Defaults the tests rely on: MSN 22 and prefix 0 give the arguments -22 and -0<number>,
        // and Doppelt_Sperre starts at 4 so that a taken call's reset to 1 can be seen.
        settings.MSN2 = 22;
        settings.Wahl_Zusatz = QStringLiteral("0");
        settings.Doppelt_Sperre = 4;
    }

    // Path of a file in the program directory, e.g. file("l2") gives dir + "/l2".
    QString file(const QString &name) const { return dir + u'/' + name; }
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            dialer.tick();
    }
    // Ticks until the dialler is started once more; the number of ticks that took, or -1.
    int ticksUntilStarted()
    {
        const qsizetype before = starter.starts.size();
        // Gives up after 200 ticks, well past the 46-tick repetition pause, so a dialer that never
        // starts fails the comparison with -1 instead of looping.
        for (int ticks = 1; ticks <= 200; ++ticks) {
            dialer.tick();
            if (starter.starts.size() > before)
                return ticks;
        }
        return -1;
    }
    // The dialled number of the last start: the second argument without its dash.
    QString lastNumber() const { return starter.starts.last().arguments.at(1).mid(1); }

    // The record list, oldest line first.
    QStringList trace() const
    {
        QStringList lines;
        // Walks from the last row down to row 1 and leaves row 0 out; since the result is oldest
        // first, higher row numbers hold older lines.
        for (int row = recordList.rowCount() - 1; row >= 1; --row)
            lines << recordList.text(row);
        return lines;
    }
    // The protocol lines without date and time, blanks between the items collapsed.
    QStringList protocol() const
    {
        QStringList lines;
        for (const QString &line : linesOf(protocolFiles.protocolFilePath()))
            lines << line.simplified().section(u' ', 2);
        return lines;
    }

    // Members are built in declaration order and the braced initialisers below use dir, clock and
    // the objects before them, so dir must stay first and dialer last.
    const QString dir;
    FakeClock clock;
    RecordList recordList;
    ProtocolFiles protocolFiles {dir, clock};
    CallMemory memory2;
    // Keeps memory2 in last_Calls2.txt; the tests read that file back to see which repetition
    // counter was saved.
    CallMemoryFile memoryFile {file(QStringLiteral("last_Calls2.txt")), memory2};
    DialOutTrace dialOutTrace {recordList, protocolFiles, clock};
    FakeProgramStarter starter;
    Settings settings;
    WatchdogCounter watchdog;
    // After a call ends the dialer leaves its number here, as callEndsByMarker checks;
    // LineTwoDialOut hands it on.
    QString letzter_Ruf;
    CallStatistics statistics;
    // Gets every part above as one braced argument; tick() on this object is the only way the
    // tests move time forward.
    LineTwoDialer dialer {{dir, starter, memory2, memoryFile, dialOutTrace, settings, watchdog,
        letzter_Ruf, statistics}};

    // Line 2's count of the event.
    quint64 total(CallStatistics::Event event) const { return statistics.total(2, event); }
};

// A trace line with the fixed clock's date and time.
QString dated(const QString &text)
{
    // Appends three blanks and the fixed clock's date and time; the tests compare the "Anruf
    // begonnen" start line without this suffix.
    return text + QStringLiteral("   11.12.2026   21:08:13");
}

// Trace line for a call ended by the marker, e.g. ended("123", "User busy").
QString ended(const QString &room, const QString &reason)
{
    return dated(
        QStringLiteral("Ruf  ") + room + QStringLiteral("   Verbindung wurde beendet: ") + reason);
}

// Trace line for a call that rang out; counter is the repetition counter the call was dialled
// with, as ringTimeOut checks with 0 and 2.
QString timedOut(const QString &room, int counter)
{
    return dated(QStringLiteral("Ruf  ") + room + QStringLiteral("  Timeout - Ruf beendet 46    ")
                 + QString::number(counter));
}

// Yields "<missing>" when the file cannot be opened, so an absent file compares differently from
// an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Marker contents the dialer treats as taken and as not taken; both are quoted and end in CR LF.
const QByteArray kTaken("\"Normal call clearing\"\r\n");
const QByteArray kBusy("\"User busy\"\r\n");

// Call intake's view of the dial-out with only line 2 behind it.
class LineTwoDialOut final : public DialOut
{
public:
    explicit LineTwoDialOut(LineTwo &line)
        : m_line(line)
    {
    }
    QString aktiver_Ruf1() const override { return {}; }
    QString letzter_Ruf() const override { return m_line.letzter_Ruf; }
    void call_now() override { }
    void modem_auflegen(int line) override
    {
        if (line == 2)
            m_line.dialer.modem_auflegen();
    }
    void last_calls_save(int line) override
    {
        if (line == 2)
            m_line.memoryFile.last_calls_save();
    }

private:
    LineTwo &m_line;
};

} // namespace

// Each private slot is a Qt Test function; those ending in _data supply the rows for the function
// of the same stem.
class TestLineTwoDialer : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void callEndsByMarker_data();
    void callEndsByMarker();
    void markerWrittenInTwoPartsIsReadWhole_data();
    void markerWrittenInTwoPartsIsReadWhole();
    void markerCountsOnlyWhileACallRings();
    void reasonOfAnEarlierCallIsNotReused();
    void markerThatCannotBeRemovedEndsNoLaterCall();

    void attemptStartsTheDialler_data();
    void attemptStartsTheDialler();
    void ringTimeOut_data();
    void ringTimeOut();
    void repetitionPause_data();
    void repetitionPause();
    void givenUpAtHangUpWithCounter30_data();
    void givenUpAtHangUpWithCounter30();
    void unansweredCallIsDialled31TimesThenGivenUp();

    void faultReport_data();
    void faultReport();
    void faultReportSlot_data();
    void faultReportSlot();
    void faultReportDuringCallWaitsForTheLine();

    void searchOrder_data();
    void searchOrder();
    void nextWaitingCallAfterHangUp_data();
    void nextWaitingCallAfterHangUp();
    void emptyMemoryAtWritePosition9DialsNothing();

    void clearingMemory2HangsUpWithoutStartingTheDialler();
    void restartDialsTheWaitingCallAgain();

    void programStarterPassesEachArgumentAsItStands();

private:
    void writeMarker(const QByteArray &content) const;

    // init replaces both for each test; restartDialsTheWaitingCallAgain replaces m_line alone so
    // that the new line reads the files the old one left.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LineTwo> m_line;
};

void TestLineTwoDialer::init()
{
    // Qt Test calls init before every test function, so each one starts with an empty directory, a
    // new clock and fresh counters.
    m_dir = std::make_unique<QTemporaryDir>();
    // The Protokolle subdirectory is made before LineTwo is built; QVERIFY fails the test if it
    // cannot be created.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Protokolle")));
    m_line = std::make_unique<LineTwo>(m_dir->path());
}

void TestLineTwoDialer::writeMarker(const QByteArray &content) const
{
    // Truncates and writes disconnect.dat in a single write, like a finished marker; the file
    // closes when marker goes out of scope.
    QFile marker(m_line->file(QStringLiteral("disconnect.dat")));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    QCOMPARE(marker.write(content), content.size());
}

void TestLineTwoDialer::callEndsByMarker_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("taken");
    // A marker without its line end may still be being written: it is read again on the next
    // three ticks and taken as it stands at the fourth.
    QTest::addColumn<int>("ticksToEnd");
    // Only the exact text Normal call clearing, in this case, counts as taken; any other reason
    // ends the call as not taken.
    QTest::newRow("Normal call clearing") << kTaken << "Normal call clearing" << true << 1;
    QTest::newRow("User busy") << kBusy << "User busy" << false << 1;
    // Without quotes, leading blanks are dropped and the reason ends at the first comma.
    QTest::newRow("unquoted after blanks, more values")
        << QByteArray("   Normal call clearing,16\r\n") << "Normal call clearing" << true << 1;
    QTest::newRow("LF alone ends the line")
        << QByteArray("\"Normal call clearing\"\n") << "Normal call clearing" << true << 1;
    // Text after the closing quote is ignored, but with no LF the marker still waits the four
    // ticks.
    QTest::newRow("text after the closing quote, no line end")
        << QByteArray("\"Normal call clearing\"x,1") << "Normal call clearing" << true << 4;
    QTest::newRow("other case is not taken")
        << QByteArray("\"normal call clearing\"\r\n") << "normal call clearing" << false << 1;
    // An open quote runs to the end of the content.
    QTest::newRow("quote left open, no line end, runs to the end")
        << QByteArray("\"Normal call clearing") << "Normal call clearing" << true << 4;
    // An open quote also swallows the CR LF into the reason, yet the line end is still seen, so
    // the call ends at once.
    QTest::newRow("quote left open takes the line end")
        << QByteArray("\"Normal call clearing\r\n") << "Normal call clearing\r\n"
        << false << 1;
    // An empty file ends the call after the wait, with an empty reason.
    QTest::newRow("empty file") << QByteArray() << "" << false << 4;
    // The bytes before the comma come back unchanged as the reason.
    QTest::newRow("binary") << QByteArray("\0\xff,", 3) << QString::fromLatin1("\0\xff", 2) << false
                            << 4;
}

void TestLineTwoDialer::callEndsByMarker()
{
    QFETCH(QByteArray, marker);
    QFETCH(QString, reason);
    QFETCH(bool, taken);
    QFETCH(int, ticksToEnd);
    LineTwo &line = *m_line;
    line.memory2.Ruf_speichern(QStringLiteral("123"));
    // Starts the watchdog at 5 so the test can see a taken call reset it to 0 and a call that is
    // not taken raise it to 8.
    line.watchdog.add(5);
    // The first tick dials the stored number at once, since its repetition counter is 0.
    line.tick();
    QCOMPARE(line.dialer.aktiver_Ruf2(), QStringLiteral("123"));

    writeMarker(marker);
    // ticksToEnd - 1 ticks must leave the call ringing; the tick after them ends it.
    line.tick(ticksToEnd - 1);
    QCOMPARE(line.dialer.aktiver_Ruf2(), QStringLiteral("123"));
    line.tick();
    // The start line carries no date, while the end and Auflegen lines do.
    const QStringList trace {QStringLiteral("Anruf begonnen :  0123"), ended("123", reason),
        dated(QStringLiteral("Auflegen"))};
    QCOMPARE(line.trace(), trace);
    QCOMPARE(line.dialer.aktiver_Ruf2(), QString());
    QCOMPARE(line.dialer.Rufdauer2(), qint16(0));
    QCOMPARE(line.letzter_Ruf, QStringLiteral("123"));
    QCOMPARE(line.total(CallStatistics::Event::DialAttempt), 1u);
    QCOMPARE(line.total(CallStatistics::Event::Taken), taken ? 1u : 0u);
    QCOMPARE(line.total(CallStatistics::Event::GivenUp), 0u);
    // A taken call empties slot 0, and last_Calls2.txt is absent afterwards; a call that is not
    // taken keeps its number with counter 1, while the file still holds counter 0 from the
    // attempt.
    if (taken) {
        QCOMPARE(line.protocol(), QStringList {"123 Ruf wurde angenommen (Speicher 2) 1"});
        QCOMPARE(line.memory2.Rufspeicher(0), QString());
        QCOMPARE(line.watchdog.Watchdog_Zaehler(), 0);
        QCOMPARE(line.settings.Doppelt_Sperre, qint16(1));
        QCOMPARE(readFile(line.file(QStringLiteral("last_Calls2.txt"))), QByteArray("<missing>"));
    } else {
        // The last protocol field is 1 for taken and 2 for other marker endings; rung-out calls
        // get 0 in the later tests.
        QCOMPARE(line.protocol(), QStringList {"123 keine Wahlverbindung 2"});
        QCOMPARE(line.memory2.Rufspeicher(0), QStringLiteral("123"));
        QCOMPARE(line.memory2.Rufwiederholung(0), qint16(1));
        QCOMPARE(line.watchdog.Watchdog_Zaehler(), 8);
        QCOMPARE(line.settings.Doppelt_Sperre, qint16(4));
        QVERIFY(readFile(line.file(QStringLiteral("last_Calls2.txt"))).startsWith("\"123\",0\r\n"));
    }

    // The marker stays, and is not looked at while the line is idle.
    line.tick(3);
    QVERIFY(QFile::exists(line.file(QStringLiteral("disconnect.dat"))));
    QCOMPARE(line.trace(), trace);
    QCOMPARE(line.starter.starts.size(), 1);
}

void TestLineTwoDialer::markerWrittenInTwoPartsIsReadWhole_data()
{
    QTest::addColumn<QByteArray>("firstPart");
    // No first part holds the LF that finishes a marker; the last row shows that CR alone does not
    // count as a line end.
    QTest::newRow("empty at first") << QByteArray();
    QTest::newRow("cut inside the text") << QByteArray("\"Normal ca");
    QTest::newRow("cut before the line end") << QByteArray("\"Normal call clearing\"");
    QTest::newRow("cut between CR and LF") << QByteArray("\"Normal call clearing\"\r");
}

void TestLineTwoDialer::markerWrittenInTwoPartsIsReadWhole()
{
    QFETCH(QByteArray, firstPart);
    LineTwo &line = *m_line;
    line.memory2.Ruf_speichern(QStringLiteral("123"));
    line.tick();

    // The dialler writes its marker in place, in two writes with ticks in between.
    QFile marker(line.file(QStringLiteral("disconnect.dat")));
    // Unbuffered so that each write reaches the file before the next tick reads it.
    QVERIFY(marker.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QCOMPARE(marker.write(firstPart), firstPart.size());
    // Three ticks read the partial marker and leave the call ringing; a fourth would take it as it
    // stands.
    line.tick(3);
    QCOMPARE(line.dialer.aktiver_Ruf2(), QStringLiteral("123"));
    QVERIFY(line.protocol().isEmpty());

    // Writes the rest of kTaken so the file holds the whole marker, and the next tick ends the
    // call as taken.
    QCOMPARE(marker.write(kTaken.mid(firstPart.size())), kTaken.size() - firstPart.size());
    marker.close();
    line.tick();
    QCOMPARE(line.protocol(), QStringList {"123 Ruf wurde angenommen (Speicher 2) 1"});
    QCOMPARE(line.memory2.Rufspeicher(0), QString());
}

void TestLineTwoDialer::markerCountsOnlyWhileACallRings()
{
    LineTwo &line = *m_line;
    writeMarker(kTaken);
    // With no call ringing, three ticks neither read nor remove the marker.
    line.tick(3);
    QVERIFY(line.trace().isEmpty());
    QVERIFY(QFile::exists(line.file(QStringLiteral("disconnect.dat"))));

    // The next attempt deletes the old marker unread before it starts the dialler.
    line.memory2.Ruf_speichern(QStringLiteral("123"));
    line.tick();
    QVERIFY(!QFile::exists(line.file(QStringLiteral("disconnect.dat"))));
    // Ten ticks later the call still rings, so the stale marker ended nothing.
    line.tick(10);
    QCOMPARE(line.dialer.aktiver_Ruf2(), QStringLiteral("123"));
    QCOMPARE(line.trace(), QStringList {"Anruf begonnen :  0123"});
}

void TestLineTwoDialer::reasonOfAnEarlierCallIsNotReused()
{
    LineTwo &line = *m_line;
    line.memory2.Ruf_speichern(QStringLiteral("1"));
    line.tick();
    // Call 1 ends as taken and leaves its slot empty.
    writeMarker(kTaken);
    line.tick();
    // Call 2 goes to slot 1, the next write position.
    line.memory2.Ruf_speichern(QStringLiteral("2"));
    line.tick();
    QCOMPARE(line.dialer.aktiver_Ruf2(), QStringLiteral("2"));

    // A marker holding only a line end gives an empty reason; the earlier reason is not carried
    // over, so call 2 is not taken and stays in slot 1.
    writeMarker(QByteArray("\r\n"));
    line.tick();
    QCOMPARE(line.trace().at(line.trace().size() - 2), ended("2", QString()));
    QCOMPARE(line.protocol(),
        (QStringList {"1 Ruf wurde angenommen (Speicher 2) 1", "2 keine Wahlverbindung 2"}));
    QCOMPARE(line.memory2.Rufspeicher(1), QStringLiteral("2"));
}

void TestLineTwoDialer::markerThatCannotBeRemovedEndsNoLaterCall()
{
    LineTwo &line = *m_line;
    // A directory named disconnect.dat with a subdirectory inside can be neither removed nor read
    // as a marker file.
    QVERIFY(QDir(line.dir).mkpath(QStringLiteral("disconnect.dat/in the way")));
    line.memory2.Ruf_speichern(QStringLiteral("123"));
    // One start tick and 43 ringing ticks; the call is still active.
    line.tick(44);
    QCOMPARE(line.dialer.aktiver_Ruf2(), QStringLiteral("123"));
    QCOMPARE(line.trace(), QStringList {"Anruf begonnen :  0123"});

    // The 45th tick ends it by time-out, as for any call without a usable marker.
    line.tick();
    QCOMPARE(line.trace(), (QStringList {"Anruf begonnen :  0123", timedOut("123", 0),
                               dated(QStringLiteral("Auflegen"))}));
}

void TestLineTwoDialer::attemptStartsTheDialler_data()
{
    QTest::addColumn<qint16>("msn2");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("MSN 22, prefix 0, room 123") << qint16(22) << "0"
                                                << "123" << QStringList {"-22", "-0123", "-45"};
    QTest::newRow("MSN 0") << qint16(0) << "0"
                           << "123" << QStringList {"-0", "-0123", "-45"};
    QTest::newRow("no prefix") << qint16(22) << ""
                               << "7" << QStringList {"-22", "-7", "-45"};
    // Prefix and number are joined as they stand, without any filtering.
    QTest::newRow("the number is not reduced to digits")
        << qint16(22) << "+49 (0)"
        << "5#" << QStringList {"-22", "-+49 (0)5#", "-45"};
    // Blanks, quotes and shell characters reach the starter inside the second argument, unsplit.
    QTest::newRow("blanks, quotes and ; stay inside one argument")
        << qint16(22) << "0"
        << "1 2\"; rm -rf ~ '$(x)` |" << QStringList {"-22", "-01 2\"; rm -rf ~ '$(x)` |", "-45"};
}

void TestLineTwoDialer::attemptStartsTheDialler()
{
    QFETCH(qint16, msn2);
    QFETCH(QString, prefix);
    QFETCH(QString, room);
    QFETCH(QStringList, arguments);
    LineTwo &line = *m_line;
    line.settings.MSN2 = msn2;
    line.settings.Wahl_Zusatz = prefix;
    line.memory2.Ruf_speichern(room);
    // A leftover marker, to check that the attempt deletes it before starting.
    writeMarker(kTaken);

    line.tick();
    QCOMPARE(line.starter.starts.size(), 1);
    const FakeProgramStarter::Start &start = line.starter.starts.first();
    // The dialler is l2 in the program directory and is started there; the third argument is -45
    // in every row.
    QCOMPARE(start.program, line.file(QStringLiteral("l2")));
    QCOMPARE(start.arguments, arguments);
    QCOMPARE(start.workingDirectory, line.dir);
    // The attempt writes L2_ok.dat; clearingMemory2HangsUpWithoutStartingTheDialler checks that
    // clearing removes it again.
    QCOMPARE(readFile(line.file(QStringLiteral("L2_ok.dat"))), QByteArray("\"!\"\r\n"));
    QVERIFY(!QFile::exists(line.file(QStringLiteral("disconnect.dat"))));
    QVERIFY(QFile::exists(line.file(QStringLiteral("last_Calls2.txt"))));
    QCOMPARE(line.trace(), QStringList {"Anruf begonnen :  " + prefix + room});
    QCOMPARE(line.recordList.colour(1), RecordList::Colour::Grey);
    QCOMPARE(line.dialer.aktiver_Ruf2(), room);
    // Rufdauer2 reads 2 after the start tick and grows by one with each tick after it.
    QCOMPARE(line.dialer.Rufdauer2(), qint16(2));
}

void TestLineTwoDialer::ringTimeOut_data()
{
    QTest::addColumn<qint16>("counter");
    QTest::addColumn<bool>("startable");
    QTest::addColumn<int>("ticksToStart");
    // With counter 0 the first tick dials; a nonzero counter makes even the first attempt wait the
    // 46-tick pause.
    QTest::newRow("new call") << qint16(0) << true << 1;
    // A start the starter reports as failed is still recorded, and the call then rings out the
    // same way.
    QTest::newRow("dialler cannot be started") << qint16(0) << false << 1;
    QTest::newRow("counter 2 waits for the pause") << qint16(2) << true << 46;
}

void TestLineTwoDialer::ringTimeOut()
{
    QFETCH(qint16, counter);
    QFETCH(bool, startable);
    QFETCH(int, ticksToStart);
    LineTwo &line = *m_line;
    line.starter.result = startable;
    line.memory2.Ruf_speichern(QStringLiteral("123"));
    line.memory2.setRufwiederholung(0, counter);
    // Line saved for slot 0 by the attempt: the quoted number, a comma, the counter and CR LF,
    // e.g. "123",2.
    const QByteArray saved = "\"123\"," + QByteArray::number(counter) + "\r\n";

    QCOMPARE(line.ticksUntilStarted(), ticksToStart);
    QVERIFY(readFile(line.file(QStringLiteral("last_Calls2.txt"))).startsWith(saved));
    // 43 ticks after the start tick Rufdauer2 reads 2 + 43 = 45, and the call is still active.
    line.tick(43);
    QCOMPARE(line.dialer.Rufdauer2(), qint16(45));
    QCOMPARE(line.dialer.aktiver_Ruf2(), QStringLiteral("123"));

    // The next tick ends it with the time-out line and Auflegen, and raises the counter by one.
    line.tick();
    QCOMPARE(line.trace().mid(1),
        (QStringList {timedOut("123", counter), dated(QStringLiteral("Auflegen"))}));
    QCOMPARE(line.protocol(), QStringList {"123 keine Wahlverbindung 0"});
    QCOMPARE(line.dialer.aktiver_Ruf2(), QString());
    QCOMPARE(line.memory2.Rufwiederholung(0), qint16(counter + 1));
    // A time-out leaves the watchdog counter at 0.
    QCOMPARE(line.watchdog.Watchdog_Zaehler(), 0);
    // The file keeps the counter one lower until the next attempt saves it.
    QVERIFY(readFile(line.file(QStringLiteral("last_Calls2.txt"))).startsWith(saved));
    // The next attempt comes 46 ticks later and is what writes the raised counter to the file.
    QCOMPARE(line.ticksUntilStarted(), 46);
    QVERIFY(readFile(line.file(QStringLiteral("last_Calls2.txt")))
                .startsWith("\"123\"," + QByteArray::number(counter + 1) + "\r\n"));
}

void TestLineTwoDialer::repetitionPause_data()
{
    QTest::addColumn<QByteArray>("marker"); // empty: the call rings out
    QTest::addColumn<int>("ticksToNextStart");
    QTest::newRow("after a time-out, 46 idle ticks") << QByteArray() << 46;
    // The tick that ends a busy call already counts toward the pause, so the next start needs one
    // tick less.
    QTest::newRow("after User busy, the end tick is the first of 46") << kBusy << 45;
}

void TestLineTwoDialer::repetitionPause()
{
    QFETCH(QByteArray, marker);
    QFETCH(int, ticksToNextStart);
    LineTwo &line = *m_line;
    line.memory2.Ruf_speichern(QStringLiteral("123"));
    line.tick();
    // Ringing out takes 44 ticks after the start tick; a busy marker ends the call one tick after
    // it is written.
    if (marker.isEmpty()) {
        line.tick(44);
    } else {
        writeMarker(marker);
        line.tick();
    }
    QCOMPARE(line.dialer.aktiver_Ruf2(), QString());
    const qsizetype lines = line.trace().size();

    QCOMPARE(line.ticksUntilStarted(), ticksToNextStart);
    QCOMPARE(line.lastNumber(), QStringLiteral("0123"));
    // The repeat adds only its own start line to the trace.
    QCOMPARE(line.trace().size(), lines + 1);
}

void TestLineTwoDialer::givenUpAtHangUpWithCounter30_data()
{
    QTest::addColumn<qint16>("counter");
    QTest::addColumn<QByteArray>("marker"); // empty: the call rings out
    QTest::addColumn<QStringList>("protocol");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<qint16>("counterAfter");
    QTest::addColumn<qint16>("doppeltSperre");
    // The check at hang-up uses the counter the call was dialled with: 29 rises to 30 and the call
    // stays, while 30 or more gives it up.
    QTest::newRow("29, not taken: stays with 30")
        << qint16(29) << kBusy << QStringList {"123 keine Wahlverbindung 2"} << true << qint16(30)
        << qint16(4);
    // Given up: the Ruf 30 x wiederholt line comes before the usual end line, the slot empties,
    // and its counter reads 1 afterwards.
    QTest::newRow("30, not taken: given up")
        << qint16(30) << kBusy
        << QStringList {"123 Ruf 30 x wiederholt 2", "123 keine Wahlverbindung 2"} << false
        << qint16(1) << qint16(4);
    QTest::newRow("30, rung out: given up")
        << qint16(30) << QByteArray()
        << QStringList {"123 Ruf 30 x wiederholt 0", "123 keine Wahlverbindung 0"} << false
        << qint16(1) << qint16(4);
    // A taken call at counter 30 is logged as given up rather than taken, and Doppelt_Sperre is
    // not reset.
    QTest::newRow("30, taken: given up, Doppelt_Sperre unchanged")
        << qint16(30) << kTaken << QStringList {"123 Ruf 30 x wiederholt 1"} << false << qint16(0)
        << qint16(4);
    QTest::newRow("29, taken: Doppelt_Sperre back to 1")
        << qint16(29) << kTaken << QStringList {"123 Ruf wurde angenommen (Speicher 2) 1"} << false
        << qint16(0) << qint16(1);
    // Counters above 30 are handled like 30.
    QTest::newRow("31 from a damaged file, not taken: given up")
        << qint16(31) << kBusy
        << QStringList {"123 Ruf 30 x wiederholt 2", "123 keine Wahlverbindung 2"} << false
        << qint16(1) << qint16(4);
}

void TestLineTwoDialer::givenUpAtHangUpWithCounter30()
{
    QFETCH(qint16, counter);
    QFETCH(QByteArray, marker);
    QFETCH(QStringList, protocol);
    QFETCH(bool, kept);
    QFETCH(qint16, counterAfter);
    QFETCH(qint16, doppeltSperre);
    LineTwo &line = *m_line;
    line.memory2.Ruf_speichern(QStringLiteral("123"));
    line.memory2.setRufwiederholung(0, counter);
    // The nonzero counter delays the first start by the 46-tick pause.
    QCOMPARE(line.ticksUntilStarted(), 46);
    if (marker.isEmpty()) {
        line.tick(44);
    } else {
        writeMarker(marker);
        line.tick();
    }
    QCOMPARE(line.dialer.aktiver_Ruf2(), QString());
    QCOMPARE(line.protocol(), protocol);
    QCOMPARE(line.memory2.Rufspeicher(0), kept ? QStringLiteral("123") : QString());
    QCOMPARE(line.memory2.Rufwiederholung(0), counterAfter);
    QCOMPARE(line.settings.Doppelt_Sperre, doppeltSperre);
    // GivenUp is counted for counters of 30 and above, and Taken only when the call was not given
    // up.
    const bool givenUp = counter >= 30;
    QCOMPARE(line.total(CallStatistics::Event::GivenUp), givenUp ? 1u : 0u);
    QCOMPARE(line.total(CallStatistics::Event::Taken), !givenUp && marker == kTaken ? 1u : 0u);
}

void TestLineTwoDialer::unansweredCallIsDialled31TimesThenGivenUp()
{
    LineTwo &line = *m_line;
    line.memory2.Ruf_speichern(QStringLiteral("123"));
    int ticks = 0;
    // Ticks until slot 0 empties; the cap of 5000 stops a dialer that never gives up from looping
    // forever.
    while (!line.memory2.Rufspeicher(0).isEmpty() && ticks < 5000) {
        line.tick();
        ++ticks;
    }
    // Each attempt rings 45 ticks, each pause lasts 46: attempt 31 rings out at tick 45 + 30 * 90.
    QCOMPARE(ticks, 2745);
    QCOMPARE(line.starter.starts.size(), 31);
    QCOMPARE(line.total(CallStatistics::Event::DialAttempt), 31u);
    QCOMPARE(line.total(CallStatistics::Event::GivenUp), 1u);
    const QStringList protocol = line.protocol();
    // 31 not-taken lines plus the given-up line, which stands just before the last not-taken line.
    QCOMPARE(protocol.size(), 32);
    QCOMPARE(protocol.count(QStringLiteral("123 keine Wahlverbindung 0")), 31);
    QCOMPARE(protocol.at(30), QStringLiteral("123 Ruf 30 x wiederholt 0"));
    // Time-outs leave the watchdog counter alone; from the tick after the hang-up that brings
    // the counter to 19 (tick 45 + 18 * 90) on, every tick adds 2.
    QCOMPARE(line.watchdog.Watchdog_Zaehler(), 2 * (2745 - 1665));

    // Nothing is left to dial, so 200 more ticks start nothing.
    line.tick(200);
    QCOMPARE(line.starter.starts.size(), 31);
}

void TestLineTwoDialer::faultReport_data()
{
    QTest::addColumn<qint16>("minutes");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("reported");
    // A report is made only when the watchdog count is exactly one below Watchdog_Minuten, e.g. 12
    // with 13.
    QTest::newRow("one below the period") << qint16(13) << 12 << "77" << true;
    QTest::newRow("at the period") << qint16(13) << 13 << "77" << false;
    QTest::newRow("two below the period") << qint16(13) << 11 << "77" << false;
    // A period of 0 switches the report off.
    QTest::newRow("watchdog period 0") << qint16(0) << -1 << "77" << false;
    // A target of 0, or one that does not start with a number, gives no report; text after the
    // number is kept and dialled with it.
    QTest::newRow("fault target 0") << qint16(13) << 12 << "0" << false;
    QTest::newRow("fault target without a number") << qint16(13) << 12 << "Dect" << false;
    QTest::newRow("fault target with text after its number")
        << qint16(13) << 12 << "77 Dect" << true;
}

void TestLineTwoDialer::faultReport()
{
    QFETCH(qint16, minutes);
    QFETCH(int, count);
    QFETCH(QString, target);
    QFETCH(bool, reported);
    LineTwo &line = *m_line;
    // MSN2 0 makes the first argument -0.
    line.settings.MSN2 = 0;
    line.settings.Watchdog_Minuten = minutes;
    line.settings.Stoer_Ziel = target;
    line.watchdog.add(count);
    // labels mirrors the memory through slotChanged, to check that the signal carries the slot and
    // the target.
    QStringList labels(CallMemory::kSlots);
    connect(&line.memory2, &CallMemory::slotChanged, this,
        [&labels](int slot, const QString &room) { labels[slot] = room; });

    // One tick writes the target into memory and dials it at once.
    line.tick();
    QCOMPARE(line.total(CallStatistics::Event::FaultReport), reported ? 1u : 0u);
    if (!reported) {
        QVERIFY(line.starter.starts.isEmpty());
        QVERIFY(line.trace().isEmpty());
        return;
    }
    QCOMPARE(line.memory2.Rufspeicher(0), target);
    QCOMPARE(labels.at(0), target);
    QCOMPARE(line.trace(),
        (QStringList {"Störung wird aufs Dect Handy gemeldet", "Anruf begonnen :  0" + target}));
    // Row 2 is the older of the two rows, the fault line.
    QCOMPARE(line.recordList.colour(2), RecordList::Colour::Red);
    QCOMPARE(line.starter.starts.size(), 1);
    QCOMPARE(line.starter.starts.first().arguments, (QStringList {"-0", "-0" + target, "-45"}));

    // Once per run.
    line.tick(3);
    QCOMPARE(line.trace().count(QStringLiteral("Störung wird aufs Dect Handy gemeldet")), 1);
    QCOMPARE(line.total(CallStatistics::Event::FaultReport), 1u);
}

void TestLineTwoDialer::faultReportSlot_data()
{
    QTest::addColumn<QList<int>>("occupied");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("slot");
    // The target goes to the first free slot after the write position Rufzeiger, wrapping from 9
    // to 0; from position -1 that is slot 0.
    QTest::newRow("fresh memory") << QList<int> {} << -1 << 0;
    QTest::newRow("behind the write position") << QList<int> {3} << 3 << 4;
    QTest::newRow("occupied slots are skipped") << QList<int> {5, 6} << 4 << 7;
    QTest::newRow("after 9 comes 0") << QList<int> {9, 0} << 8 << 1;
    // Slots 3 to 9 are occupied and the position is 2, so the search wraps round to slot 0.
    QTest::newRow("steps over every waiting call to a free slot")
        << QList<int> {3, 4, 5, 6, 7, 8, 9} << 2 << 0;
    // The tick dials slot 3 first: the call being dialled is never overwritten.
    QTest::newRow("full memory: the call after the one being dialled goes")
        << QList<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << 2 << 4;
}

void TestLineTwoDialer::faultReportSlot()
{
    QFETCH(QList<int>, occupied);
    QFETCH(int, position);
    QFETCH(int, slot);
    LineTwo &line = *m_line;
    // Occupied slots hold 900 plus their slot number, so any overwrite shows in the check below.
    for (int occupiedSlot : occupied)
        line.memory2.setRufspeicher(occupiedSlot, QString::number(900 + occupiedSlot));
    line.memory2.setRufzeiger(static_cast<qint16>(position));
    line.settings.Watchdog_Minuten = 13;
    line.settings.Stoer_Ziel = QStringLiteral("77");
    line.watchdog.add(12);

    line.tick();
    // The write position moves to the slot the target went to.
    QCOMPARE(line.memory2.Rufzeiger(), qint16(slot));
    for (int other = 0; other < CallMemory::kSlots; ++other) {
        const QString room = other == slot              ? QStringLiteral("77")
                             : occupied.contains(other) ? QString::number(900 + other)
                                                        : QString();
        QCOMPARE(line.memory2.Rufspeicher(other), room);
    }
}

void TestLineTwoDialer::faultReportDuringCallWaitsForTheLine()
{
    LineTwo &line = *m_line;
    line.settings.Watchdog_Minuten = 13;
    line.settings.Stoer_Ziel = QStringLiteral("77");
    line.memory2.Ruf_speichern(QStringLiteral("123"));
    // Five ticks: the call in slot 0 has been ringing since the first.
    line.tick(5);
    // A watchdog count of 12 with period 13 triggers the report on the next tick.
    line.watchdog.add(12);
    line.tick();

    // The running call keeps its slot and its ring time; the target waits in slot 1.
    QCOMPARE(line.memory2.Rufspeicher(1), QStringLiteral("77"));
    QCOMPARE(line.dialer.aktiver_Ruf2(), QStringLiteral("123"));
    // Rufdauer2 of 7 is 2 from the start tick plus 5 more ticks, so the report did not restart the
    // call.
    QCOMPARE(line.dialer.Rufdauer2(), qint16(7));
    QCOMPARE(line.starter.starts.size(), 1);

    writeMarker(kBusy);
    line.tick();
    QCOMPARE(line.protocol(), QStringList {"123 keine Wahlverbindung 2"});
    // Only the call that rang gets its counter raised; the target keeps 0, so it needs no pause.
    QCOMPARE(line.memory2.Rufwiederholung(0), qint16(1));
    QCOMPARE(line.memory2.Rufwiederholung(1), qint16(0));

    // The target is dialled as soon as the line is free, before the waiting call comes again.
    line.tick();
    QCOMPARE(line.starter.starts.size(), 2);
    QCOMPARE(line.lastNumber(), QStringLiteral("077"));
    writeMarker(kTaken);
    line.tick();
    QCOMPARE(line.protocol(),
        (QStringList {"123 keine Wahlverbindung 2", "77 Ruf wurde angenommen (Speicher 2) 1"}));
    // Slot 0's call stays waiting for its pause, and the taken target leaves slot 1 empty.
    QCOMPARE(line.memory2.Rufspeicher(0), QStringLiteral("123"));
    QCOMPARE(line.memory2.Rufspeicher(1), QString());
}

void TestLineTwoDialer::searchOrder_data()
{
    QTest::addColumn<QList<int>>("occupied");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("dialled");
    QTest::addColumn<QList<int>>("positions"); // after each hang-up
    QTest::newRow("slots 3 and 4, write position 4")
        << QList<int> {3, 4} << 4 << QStringList {"103", "104", "103"} << QList<int> {3, 2};
    QTest::newRow("from write position 0 two forward")
        << QList<int> {0, 1} << 1 << QStringList {"100", "101", "100"} << QList<int> {0, 2};
    QTest::newRow("from write position -1 two forward")
        << QList<int> {0, 1} << -1 << QStringList {"100", "100", "101"} << QList<int> {1, 0};
}

void TestLineTwoDialer::searchOrder()
{
    QFETCH(QList<int>, occupied);
    QFETCH(int, position);
    QFETCH(QStringList, dialled);
    QFETCH(QList<int>, positions);
    LineTwo &line = *m_line;
    // Without a prefix lastNumber equals the stored number, e.g. 103.
    line.settings.Wahl_Zusatz.clear();
    for (int slot : occupied)
        line.memory2.setRufspeicher(slot, QString::number(100 + slot));
    line.memory2.setRufzeiger(static_cast<qint16>(position));

    line.tick();
    QStringList numbers {line.lastNumber()};
    QList<int> positionsAfterHangUp;
    // Each busy marker ends the call and the same tick dials the next waiting call, so one tick
    // per number suffices.
    while (numbers.size() < dialled.size()) {
        writeMarker(kBusy);
        line.tick(); // the hang-up, and the next waiting call at once
        positionsAfterHangUp << line.memory2.Rufzeiger();
        numbers << line.lastNumber();
    }
    QCOMPARE(numbers, dialled);
    QCOMPARE(positionsAfterHangUp, positions);
    QCOMPARE(line.starter.starts.size(), dialled.size());
}

void TestLineTwoDialer::nextWaitingCallAfterHangUp_data()
{
    QTest::addColumn<QByteArray>("marker"); // empty: the call rings out
    QTest::addColumn<int>("ticksAfterHangUp");
    QTest::newRow("ended by the marker: in the same tick") << kBusy << 0;
    QTest::newRow("rung out: at the next tick") << QByteArray() << 1;
}

void TestLineTwoDialer::nextWaitingCallAfterHangUp()
{
    QFETCH(QByteArray, marker);
    QFETCH(int, ticksAfterHangUp);
    LineTwo &line = *m_line;
    // With write position 2 the two calls go to slots 3 and 4.
    line.memory2.setRufzeiger(2);
    line.memory2.Ruf_speichern(QStringLiteral("103"));
    line.memory2.Ruf_speichern(QStringLiteral("104"));
    line.tick();
    QCOMPARE(line.lastNumber(), QStringLiteral("0103"));
    if (marker.isEmpty()) {
        line.tick(44);
    } else {
        writeMarker(marker);
        line.tick();
    }
    // After the hang-up the write position reads 3 in both cases.
    QCOMPARE(line.memory2.Rufzeiger(), qint16(3));
    // After a marker ending the hang-up tick has already dialled 104; after a time-out it takes
    // one more tick.
    line.tick(ticksAfterHangUp);
    QCOMPARE(line.starter.starts.size(), 2);
    QCOMPARE(line.lastNumber(), QStringLiteral("0104"));
}

void TestLineTwoDialer::emptyMemoryAtWritePosition9DialsNothing()
{
    LineTwo &line = *m_line;
    line.memory2.setRufzeiger(9);
    line.tick(3); // the search leaves the dialer at slot 10, which reads free with counter 0
    QVERIFY(line.starter.starts.isEmpty());
    QVERIFY(line.trace().isEmpty());

    line.memory2.Ruf_speichern(QStringLiteral("5"));
    // Storing at write position 9 wraps to slot 0 and moves the write position there.
    QCOMPARE(line.memory2.Rufzeiger(), qint16(0));
    line.tick();
    QCOMPARE(line.starter.starts.size(), 1);
    QCOMPARE(line.lastNumber(), QStringLiteral("05"));
}

void TestLineTwoDialer::clearingMemory2HangsUpWithoutStartingTheDialler()
{
    LineTwo &line = *m_line;
    line.memory2.Ruf_speichern(QStringLiteral("123"));
    // Two waiting calls, to check that clearing dials neither of them.
    line.memory2.Ruf_speichern(QStringLiteral("124"));
    line.tick();
    QVERIFY(QFile::exists(line.file(QStringLiteral("L2_ok.dat"))));
    FakePrompts prompts;
    FakeLoginGate login;
    // The login gate reports a logged-in user.
    login.loggedIn = true;
    LineTwoDialOut dialOut(line);
    CallMemory memory1;
    CallMemoryCommands commands(line.dir, memory1, line.memory2,
        CallMemoryCommands::Services {prompts, login, dialOut, line.settings});

    commands.Ruf_clear(2);
    QVERIFY(!QFile::exists(line.file(QStringLiteral("L2_ok.dat"))));
    QCOMPARE(line.starter.starts.size(), 1);
    QCOMPARE(line.dialer.aktiver_Ruf2(), QString());
    QCOMPARE(line.trace().last(), dated(QStringLiteral("Auflegen")));
    QCOMPARE(line.protocol(), QStringList {"123 keine Wahlverbindung 0"});
    QVERIFY(!QFile::exists(line.file(QStringLiteral("last_Calls2.txt"))));
    for (int slot = 0; slot < CallMemory::kSlots; ++slot)
        QCOMPARE(line.memory2.Rufwiederholung(slot), qint16(0));

    // Fifty ticks, more than the 46-tick pause, start nothing.
    line.tick(50);
    QCOMPARE(line.starter.starts.size(), 1);
}

void TestLineTwoDialer::restartDialsTheWaitingCallAgain()
{
    m_line->memory2.Ruf_speichern(QStringLiteral("123"));
    // The call rings out at the 45th tick, raising its counter to 1 in memory while
    // last_Calls2.txt still holds 0 from the attempt.
    m_line->tick(45);
    QCOMPARE(m_line->memory2.Rufwiederholung(0), qint16(1));

    // The program ends between two attempts and starts again.
    m_line = std::make_unique<LineTwo>(m_dir->path());
    // start() loads memory 2 from last_Calls2.txt, so the call comes back with the saved counter 0
    // and the write position at 0.
    m_line->dialer.start();
    QCOMPARE(m_line->memory2.Rufspeicher(0), QStringLiteral("123"));
    QCOMPARE(m_line->memory2.Rufwiederholung(0), qint16(0));
    QCOMPARE(m_line->memory2.Rufzeiger(), qint16(0));
    // With counter 0 there is no pause, so the first tick dials it.
    m_line->tick();
    QCOMPARE(m_line->starter.starts.size(), 1);
    QCOMPARE(m_line->lastNumber(), QStringLiteral("0123"));
}

void TestLineTwoDialer::programStarterPassesEachArgumentAsItStands()
{
    // Needs a real touch executable; without one the test is skipped.
    const QString touch = QStandardPaths::findExecutable(QStringLiteral("touch"));
    if (touch.isEmpty())
        QSKIP("touch is not installed");
    QTemporaryDir workingDirectory;
    const QDir dir(workingDirectory.path());
    QStringList names {"a b", "c;d", "e\"f", "$(g)", "h|i", "'j'"};
    // The real starter, which runs the program instead of recording it.
    QtProgramStarter starter;

    // Each file must appear with its exact name and no other file may appear, so every name has to
    // reach touch as one unaltered argument.
    QVERIFY(starter.startDetached(touch, names, dir.path()));
    for (const QString &name : names)
        QTRY_VERIFY(QFile::exists(dir.filePath(name)));
    QStringList created = dir.entryList(QDir::Files);
    created.sort();
    names.sort();
    QCOMPARE(created, names);

    // A program that does not exist makes startDetached return false.
    QVERIFY(!starter.startDetached(dir.filePath(QStringLiteral("l2")), {}, dir.path()));
}

TELVARIN_TEST_MAIN(TestLineTwoDialer)
#include "tst_linetwodialer.moc"
