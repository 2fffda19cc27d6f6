#include "adapters/QtProgramStarter.h"
#include "config/Settings.h"
#include "dialout/CapiLine.h"
#include "dialout/DialOutLines.h"
#include "dialout/DiallerLine.h"
#include "fakes/FakeCapiLibrary.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeProgramStarter.h"
#include "intake/CallLedger.h"
#include "intake/CallMemory.h"
#include "intake/DuplicateWindow.h"
#include "journal/CallStatistics.h"
#include "journal/ProtocolFiles.h"
#include "journal/RecordList.h"
#include "supervision/WatchdogCounter.h"
#include "support/TestMain.h"
#include "support/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

constexpr unsigned kApplId = 3;
// No test waits longer than this many ticks for anything.
constexpr int kTickLimit = 4000;
const QString kTaken = QStringLiteral("Normal call clearing");
const QString kBusy = QStringLiteral("User busy");
const QString kFaultLine = QStringLiteral("Störung wird aufs Dect Handy gemeldet");

QByteArray hex(const char *bytes)
{
    return QByteArray::fromHex(bytes);
}

// A trace line without the date and time that the trace appends.
QString unstamped(QString line)
{
    static const QRegularExpression stamp(
        QStringLiteral("   \\d\\d\\.\\d\\d\\.\\d{4}   \\d\\d:\\d\\d:\\d\\d$"));
    return line.remove(stamp);
}

// The analysis line as the record list shows it.
QString analysisLine(const QString &label, const QString &value)
{
    RecordList list;
    list.Analyse_Ausgabe(label, value);
    return list.text(1);
}

QString takenText(int line)
{
    return QStringLiteral("Ruf wurde angenommen (Speicher %1)").arg(line);
}

QString endLine(const QString &room, const QString &reason)
{
    return QStringLiteral("Ruf  ") + room + QStringLiteral("   Verbindung wurde beendet: ")
           + reason;
}

QString timeOutLine(const QString &room, int attempts)
{
    return QStringLiteral("Ruf  ") + room + QStringLiteral("  Timeout - Ruf beendet 46    ")
           + QString::number(attempts);
}

// CAPI messages from the controller for the call with the PLCI.
QByteArray connectActiveInd(quint32 plci)
{
    QByteArray bytes = hex("0c00 0300 03 82 0500 00000000");
    qToLittleEndian(plci, bytes.data() + 8);
    return bytes;
}

QByteArray disconnectInd(quint32 plci, quint16 reason)
{
    return FakeCapiLibrary::disconnectInd(kApplId, 8, plci, reason);
}

// Everything the two dial-out lines work with, over one program directory, wired as the
// program wires it. Each test ticks only the line it looks at.
struct Rig
{
    Rig(const QString &App_Pfad, CapiLibrary &capi, ProgramStarter &starter, FakeClock &clock)
        : protocol(App_Pfad, clock)
        , ledger({App_Pfad, memory1, memory2, list, settings, clock})
        , lines({App_Pfad, capi, starter, ledger, list, protocol, clock, settings, watchdog,
              duplicates, statistics})
    {
        settings.Wahl_Zusatz = QStringLiteral("0");
        settings.MSN1 = 21;
        settings.MSN2 = 22;
        settings.Stoer_Ziel = QStringLiteral("0");
        settings.Zimmernr_min = 1;
        settings.Zimmernr_max = 9999;
        settings.Doppelt_Sperre = 5;
    }

    RepeatingDialer &dialer(int line) { return line == 2 ? lines.line2() : lines.line1(); }

    Settings settings;
    RecordList list;
    ProtocolFiles protocol;
    CallMemory memory1;
    CallMemory memory2;
    CallLedger ledger;
    WatchdogCounter watchdog;
    DuplicateWindow duplicates {settings};
    CallStatistics statistics;
    DialOutLines lines;
};

// The far side of one line, with the same verbs for both: the attempts it saw, and how the
// current attempt ends. Line 1 is the controller behind the fake CAPI library, which confirms
// every CONNECT_REQ (the n-th with PLCI 1 | n << 8); line 2 is the external dialler, whose runs
// the test ends by writing disconnect.dat as the dialler does.
class FarSide
{
public:
    virtual ~FarSide() = default;
    // Attempts begun so far.
    virtual int dials() const = 0;
    // The number the latest attempt dialled.
    virtual QString lastNumber() const = 0;
    // A handset takes the current call, and the line clears.
    virtual void take(CallId call) = 0;
    // The current call ends unanswered, with the reason (kBusy).
    virtual void clear(CallId call, const QString &reason) = 0;
    // Ticks the line until what the far side sent has been read.
    virtual void deliver(const std::function<void()> &tick) = 0;
    // The line hung the latest attempt up.
    virtual bool hungUp() const = 0;
};

class Controller final : public FarSide
{
public:
    explicit Controller(FakeCapiLibrary &capi)
        : m_capi(capi)
    {
        m_capi.confirmConnect = 0;
    }
    int dials() const override { return int(requests().size()); }
    QString lastNumber() const override
    {
        const QByteArray request = requests().value(requests().size() - 1);
        const int digits = request.size() > 14 ? quint8(request.at(14)) - 1 : 0;
        return QString::fromLatin1(request.mid(16, digits));
    }
    void take(CallId) override
    {
        m_capi.received << connectActiveInd(plci()) << disconnectInd(plci(), 0x3490);
    }
    void clear(CallId, const QString &reason) override
    {
        m_capi.received << disconnectInd(plci(), reason == kBusy ? 0x3491 : 0x3490);
    }
    void deliver(const std::function<void()> &tick) override
    {
        for (int ticks = 0; ticks < 10 && !m_capi.received.isEmpty(); ++ticks)
            tick();
    }
    bool hungUp() const override
    {
        QByteArray request = hex("0d00 0300 04 80 0000 00000000 00");
        qToLittleEndian(plci(), request.data() + 8);
        return m_capi.sent.contains(request);
    }
    // The PLCI of the latest attempt.
    quint32 plci() const { return 1 | quint32(dials()) << 8; }

private:
    QByteArrayList requests() const
    {
        QByteArrayList connectReqs;
        for (const QByteArray &message : m_capi.sent)
            if (message.mid(4, 2) == hex("0280"))
                connectReqs << message;
        return connectReqs;
    }

    FakeCapiLibrary &m_capi;
};

class Dialler final : public FarSide
{
public:
    Dialler(FakeProgramStarter &starter, QString App_Pfad)
        : m_starter(starter)
        , m_marker(App_Pfad + QStringLiteral("/disconnect.dat"))
    {
    }
    int dials() const override { return int(m_starter.starts.size()); }
    QString lastNumber() const override
    {
        return m_starter.starts.isEmpty() ? QString()
                                          : m_starter.starts.last().arguments.at(1).mid(1);
    }
    void take(CallId call) override { clear(call, kTaken); }
    void clear(CallId call, const QString &reason) override
    {
        write('"' + reason.toLatin1() + "\"\r\n" + QByteArray::number(call) + "\r\n");
    }
    void deliver(const std::function<void()> &tick) override { tick(); }
    bool hungUp() const override
    {
        return !m_starter.runs.isEmpty() && m_starter.runs.last()->terminated;
    }
    // disconnect.dat with the content, as a dialler writes it.
    void write(const QByteArray &content) const
    {
        QFile file(m_marker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

private:
    FakeProgramStarter &m_starter;
    const QString m_marker;
};

// Each row once per line: "line 1: <name>" and "line 2: <name>", the line in column "line".
template<typename... Values> void newRows(const char *name, const Values &...values)
{
    for (const int line : {1, 2})
        ((QTest::newRow(
              qPrintable(QStringLiteral("line %1: %2").arg(line).arg(QLatin1String(name))))
             << line)
            << ... << values);
}

} // namespace

class TestRepeatingDialer : public QObject
{
    Q_OBJECT
private slots:
    void init();

    // The ring policy, over each transport.
    void takenCall_data();
    void takenCall();
    void unansweredAttempt_data();
    void unansweredAttempt();
    void loneCallGivenUpAt30_data();
    void loneCallGivenUpAt30();
    void roundRobin_data();
    void roundRobin();
    void fullMemoryOverwritesNothing_data();
    void fullMemoryOverwritesNothing();
    void faultReport_data();
    void faultReport();
    void faultReportDuringCall_data();
    void faultReportDuringCall();
    void faultReportOnFullMemory_data();
    void faultReportOnFullMemory();
    void restartDialsWaitingCallAfterPause_data();
    void restartDialsWaitingCallAfterPause();
    void operatorHangsUp_data();
    void operatorHangsUp();

    // Line 1: CAPI.
    void toLegalNumber_data();
    void toLegalNumber();
    void dialString_data();
    void dialString();
    void takenOnlyWhenAnswered_data();
    void takenOnlyWhenAnswered();
    void refusedConnectEndsAttemptAtOnce_data();
    void refusedConnectEndsAttemptAtOnce();
    void unconfirmedConnectLosesController_data();
    void unconfirmedConnectLosesController();
    void lateEndOfEarlierCall_data();
    void lateEndOfEarlierCall();
    void lineOneUnusable_data();
    void lineOneUnusable();

    // Line 2: the external dialler.
    void attemptStartsTheDialler_data();
    void attemptStartsTheDialler();
    void callEndsByMarker_data();
    void callEndsByMarker();
    void markerBelongsToItsRun_data();
    void markerBelongsToItsRun();
    void runEndedAtTimeOut_data();
    void runEndedAtTimeOut();
    void markerThatCannotBeRemovedEndsNoLaterCall();
    void diallerThatDoesNotStartRingsOut();
    void programStarterPassesEachArgumentAsItStands();

private:
    // A new rig over the test's program directory, as the program starts: the calls loaded
    // from their files, both lines started.
    void build();
    // The line under test, with its far side.
    void useLine(int line);
    // The line of the row (its "line" column), and the rig built.
    void useFetchedLine();
    RepeatingDialer &dialer() { return m_rig->dialer(m_line); }
    // One dial tick of the line under test: the clock moves one second on.
    void tick(int count = 1);
    // Ticks until done() holds; how many it took, -1 when it never did.
    int ticksUntil(const std::function<bool()> &done);
    // Ticks until the line begins its next attempt.
    int ticksUntilDial();
    bool idle() { return dialer().currentCall() == 0; }
    // A new call for the line's memory (passed on as a full memory does).
    CallId admit(const QString &room);
    // The attempts of the room waiting in the line's memory; -1 when it waits there no more.
    int attemptsOf(const QString &room, int line = 0) const;
    // The rooms waiting in the line's memory, sorted.
    QStringList rooms(int line) const;
    // The record list, oldest line first, without the trace's date and time.
    QStringList traceLines() const;
    // The dial-out lines of the protocol file as "room|outcome text|outcome number".
    QStringList outcomes() const;
    quint64 total(CallStatistics::Event event) const
    {
        return m_rig->statistics.total(m_line, event);
    }
    QString memoryFile(int line) const
    {
        return m_dir->filePath(
            line == 2 ? QStringLiteral("last_Calls2.txt") : QStringLiteral("last_Calls.txt"));
    }

    FakeClock m_clock;
    FakeCapiLibrary m_capi;
    FakeProgramStarter m_starter;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Rig> m_rig;
    std::unique_ptr<FarSide> m_far;
    Dialler *m_dialler = nullptr; // the far side of line 2, while it is under test
    int m_line = 1;
};

void TestRepeatingDialer::init()
{
    m_rig.reset();
    m_far.reset();
    m_clock = FakeClock();
    m_capi = FakeCapiLibrary();
    m_capi.nextApplId = kApplId;
    m_starter = FakeProgramStarter();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Protokolle")));
    useLine(1);
}

void TestRepeatingDialer::useLine(int line)
{
    m_line = line;
    m_dialler = nullptr;
    if (line == 1) {
        m_far = std::make_unique<Controller>(m_capi);
    } else {
        auto dialler = std::make_unique<Dialler>(m_starter, m_dir->path());
        m_dialler = dialler.get();
        m_far = std::move(dialler);
    }
}

void TestRepeatingDialer::useFetchedLine()
{
    QFETCH(int, line);
    useLine(line);
    build();
}

void TestRepeatingDialer::build()
{
    m_rig.reset();
    m_rig = std::make_unique<Rig>(m_dir->path(), m_capi, m_starter, m_clock);
    m_rig->ledger.load();
    m_rig->lines.start();
}

void TestRepeatingDialer::tick(int count)
{
    for (int i = 0; i < count; ++i) {
        m_clock.current = m_clock.current.addSecs(1);
        dialer().tick();
    }
}

int TestRepeatingDialer::ticksUntil(const std::function<bool()> &done)
{
    for (int ticks = 1; ticks <= kTickLimit; ++ticks) {
        tick();
        if (done())
            return ticks;
    }
    return -1;
}

int TestRepeatingDialer::ticksUntilDial()
{
    const int before = m_far->dials();
    return ticksUntil([&] { return m_far->dials() > before; });
}

CallId TestRepeatingDialer::admit(const QString &room)
{
    return m_rig->ledger.admitTo(m_line, room, m_rig->lines.lines()).id;
}

int TestRepeatingDialer::attemptsOf(const QString &room, int line) const
{
    const CallMemory &memory = m_rig->ledger.memory(line == 0 ? m_line : line);
    for (int slot = 0; slot < CallMemory::kSlots; ++slot)
        if (memory.Rufspeicher(slot) == room)
            return memory.Rufwiederholung(slot);
    return -1;
}

QStringList TestRepeatingDialer::rooms(int line) const
{
    QStringList waiting;
    const CallMemory &memory = m_rig->ledger.memory(line);
    for (int slot = 0; slot < CallMemory::kSlots; ++slot)
        if (!memory.Rufspeicher(slot).isEmpty())
            waiting << memory.Rufspeicher(slot);
    waiting.sort();
    return waiting;
}

QStringList TestRepeatingDialer::traceLines() const
{
    QStringList lines;
    for (int row = m_rig->list.rowCount() - 1; row >= 1; --row)
        lines << unstamped(m_rig->list.text(row));
    return lines;
}

QStringList TestRepeatingDialer::outcomes() const
{
    // Items in print zones of 14: date, time, room at 28, the outcome text at 42, the number.
    QStringList lines;
    for (const QString &line : linesOf(m_rig->protocol.protocolFilePath())) {
        const QString rest = line.mid(42).trimmed();
        lines << line.mid(28, 14).trimmed() + u'|' + rest.section(u' ', 0, -2).trimmed() + u'|'
                     + rest.section(u' ', -1);
    }
    return lines;
}

// ---- The ring policy, over each transport ----

void TestRepeatingDialer::takenCall_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<qint16>("attempts"); // unanswered attempts before this one
    QTest::addColumn<bool>("counted"); // counts as taken, else as given up
    newRows("first attempt", qint16(0), true);
    newRows("counter at 29", qint16(29), true);
    newRows("counter at 30 counts as given up", qint16(30), false);
    newRows("counter above 30, as a damaged file may hold it", qint16(31), false);
}

void TestRepeatingDialer::takenCall()
{
    useFetchedLine();
    QFETCH(qint16, attempts);
    QFETCH(bool, counted);
    m_rig->watchdog.add(7);
    const CallId call = admit(QStringLiteral("123"));
    const auto place = m_rig->ledger.find(call);
    QVERIFY(place);
    m_rig->ledger.memory(m_line).setRufwiederholung(place->slot, attempts);
    dialer().call_now();
    QCOMPARE(dialer().currentCall(), call);
    m_far->take(call);
    m_far->deliver([this] { tick(); });

    const QString outcome = counted ? takenText(m_line) : QStringLiteral("Ruf 30 x wiederholt");
    QCOMPARE(outcomes(), QStringList {QStringLiteral("123|") + outcome + QStringLiteral("|1")});
    QVERIFY(traceLines().contains(endLine(QStringLiteral("123"), kTaken)));
    QCOMPARE(total(CallStatistics::Event::DialAttempt), 1u);
    QCOMPARE(total(CallStatistics::Event::Taken), counted ? 1u : 0u);
    QCOMPARE(total(CallStatistics::Event::GivenUp), counted ? 0u : 1u);
    QVERIFY(!m_rig->ledger.find(call));
    QVERIFY(!QFile::exists(memoryFile(m_line)));
    QCOMPARE(m_rig->watchdog.Watchdog_Zaehler(), 0);
    QVERIFY(!dialer().Modemfehler());
    QCOMPARE(m_rig->duplicates.letzter_Ruf(), QStringLiteral("123"));
    QCOMPARE(m_rig->settings.Doppelt_Sperre, qint16(counted ? 1 : 5));
    QVERIFY(idle());
    QCOMPARE(dialer().Rufdauer(), qint16(0));
    tick(100);
    QCOMPARE(m_far->dials(), 1);
}

void TestRepeatingDialer::unansweredAttempt_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("busy"); // else it rings until the time-out
    QTest::addColumn<QString>("traceLine");
    QTest::addColumn<int>("outcomeNumber");
    QTest::addColumn<int>("watchdog");
    QTest::addColumn<int>("ticksToNextDial"); // from the tick that ended the attempt
    // The tick that reads the end already counts as the first of the pause; a time-out ends the
    // attempt after the pause's count for that tick.
    newRows("busy", true, endLine(QStringLiteral("123"), kBusy), 2, 3, 45);
    newRows("rings out", false, timeOutLine(QStringLiteral("123"), 0), 0, 0, 46);
}

void TestRepeatingDialer::unansweredAttempt()
{
    useFetchedLine();
    QFETCH(bool, busy);
    QFETCH(QString, traceLine);
    QFETCH(int, outcomeNumber);
    QFETCH(int, watchdog);
    QFETCH(int, ticksToNextDial);
    const CallId call = admit(QStringLiteral("123"));
    QCOMPARE(ticksUntilDial(), 1);
    QCOMPARE(m_far->lastNumber(), QStringLiteral("0123"));
    QCOMPARE(dialer().aktiver_Ruf(), QStringLiteral("123"));
    if (busy) {
        m_far->clear(call, kBusy);
        m_far->deliver([this] { tick(); });
        QVERIFY(idle());
    } else {
        // It rings for the tick that dialled it and 44 more.
        QCOMPARE(ticksUntil([this] { return idle(); }), 44);
        QVERIFY(m_far->hungUp());
    }

    QVERIFY(traceLines().contains(traceLine));
    QCOMPARE(outcomes(),
        QStringList {QStringLiteral("123|keine Wahlverbindung|") + QString::number(outcomeNumber)});
    QCOMPARE(m_rig->watchdog.Watchdog_Zaehler(), watchdog);
    QCOMPARE(attemptsOf(QStringLiteral("123")), 1);
    // The new counter is on disk at once.
    QCOMPARE(
        linesOf(memoryFile(m_line)).value(0), QStringLiteral("\"123\",1,") + QString::number(call));
    QCOMPARE(m_rig->duplicates.letzter_Ruf(), QStringLiteral("123"));
    QCOMPARE(m_rig->settings.Doppelt_Sperre, qint16(5));
    QCOMPARE(ticksUntilDial(), ticksToNextDial);
    QCOMPARE(dialer().currentCall(), call);
    QCOMPARE(m_far->lastNumber(), QStringLiteral("0123"));
}

// Nobody ever answers a lone call: it rings 31 times with the pause between, is given up at
// the hang-up at which its counter stands at 30, and from the 19th unanswered attempt on the
// watchdog counter rises by 2 every tick.
void TestRepeatingDialer::loneCallGivenUpAt30_data()
{
    QTest::addColumn<int>("line");
    newRows("rings out each time");
}

void TestRepeatingDialer::loneCallGivenUpAt30()
{
    useFetchedLine();
    const CallId call = admit(QStringLiteral("123"));
    QList<int> dialTicks;
    int ticks = 0;
    int lastTick = 0;
    while (m_rig->ledger.find(call) && ticks < kTickLimit) {
        const int before = m_far->dials();
        tick();
        ++ticks;
        if (m_far->dials() > before)
            dialTicks << ticks;
        lastTick = ticks;
    }
    // Dialled at tick 1, then every 90 ticks: 45 ringing, 45 pausing; the 31st rings out at
    // tick 1 + 30 * 90 + 44.
    QList<int> expected;
    for (int attempt = 0; attempt < 31; ++attempt)
        expected << 1 + attempt * 90;
    QCOMPARE(dialTicks, expected);
    QCOMPARE(lastTick, 2745);

    QStringList protocol(30, QStringLiteral("123|keine Wahlverbindung|0"));
    protocol << QStringLiteral("123|Ruf 30 x wiederholt|0")
             << QStringLiteral("123|keine Wahlverbindung|0");
    QCOMPARE(outcomes(), protocol);
    QCOMPARE(total(CallStatistics::Event::DialAttempt), 31u);
    QCOMPARE(total(CallStatistics::Event::GivenUp), 1u);
    QCOMPARE(total(CallStatistics::Event::Taken), 0u);
    QCOMPARE(traceLines().mid(traceLines().size() - 2, 1),
        QStringList {timeOutLine(QStringLiteral("123"), 30)});
    QVERIFY(!QFile::exists(memoryFile(m_line)));
    // From the tick after the hang-up that brings the counter to 19 (1 + 18 * 90 + 44) on,
    // 2 every tick; time-outs add nothing.
    QCOMPARE(m_rig->watchdog.Watchdog_Zaehler(), 2 * (2745 - 1665));

    const int watchdog = m_rig->watchdog.Watchdog_Zaehler();
    tick(200);
    QCOMPARE(m_far->dials(), 31);
    QCOMPARE(m_rig->watchdog.Watchdog_Zaehler(), watchdog);
}

// Ten calls wait and nobody answers: each gets its attempt before any gets a second, in the
// order of their admission, and the next follows at once.
void TestRepeatingDialer::roundRobin_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("busy"); // else each rings until the time-out
    newRows("each rings out", false);
    newRows("each ends busy", true);
}

void TestRepeatingDialer::roundRobin()
{
    useFetchedLine();
    QFETCH(bool, busy);
    QStringList admitted;
    for (int room = 101; room <= 110; ++room) {
        admitted << QString::number(room);
        admit(admitted.last());
    }
    QStringList dialled;
    QList<int> gaps; // ticks from an attempt's end to the next attempt
    while (dialled.size() < 25) {
        gaps << (idle() ? ticksUntil([this] { return !idle(); }) : 0);
        if (gaps.last() < 0)
            break;
        dialled << dialer().aktiver_Ruf();
        if (busy) {
            m_far->clear(dialer().currentCall(), kBusy);
            m_far->deliver([this] { tick(); });
        } else {
            ticksUntil([this] { return idle(); });
        }
    }
    QCOMPARE(dialled.mid(0, 10), admitted);
    QCOMPARE(dialled.mid(10, 10), admitted);
    QCOMPARE(dialled.mid(20), admitted.mid(0, 5));
    for (const QString &room : admitted)
        QVERIFY(attemptsOf(room) >= 2);
    for (int gap : gaps)
        QVERIFY2(gap <= 1, "the next waiting call follows at once");
}

// The eleventh call for a full memory goes to the other line's memory when that line is
// configured, otherwise to the overflow; no waiting call is overwritten, and an overflow call
// moves into the first slot that frees.
void TestRepeatingDialer::fullMemoryOverwritesNothing_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("otherLine"); // the other line is configured
    newRows("other line configured", true);
    newRows("other line not configured", false);
}

void TestRepeatingDialer::fullMemoryOverwritesNothing()
{
    QFETCH(int, line);
    QFETCH(bool, otherLine);
    useLine(line);
    if (line == 2 && !otherLine)
        m_capi.missing = QStringList {QStringLiteral("/etc/capi20.conf")};
    build();
    if (line == 1 && !otherLine)
        m_rig->settings.MSN2 = 0;
    QStringList ten;
    for (int room = 101; room <= 110; ++room) {
        ten << QString::number(room);
        admit(ten.last());
    }
    tick();
    const CallId ringing = dialer().currentCall();
    QCOMPARE(dialer().aktiver_Ruf(), QStringLiteral("101"));

    const CallLedger::Admitted eleventh =
        m_rig->ledger.admitTo(line, QStringLiteral("999"), m_rig->lines.lines());
    QCOMPARE(rooms(line), ten);
    QCOMPARE(dialer().currentCall(), ringing);
    const int other = 3 - line;
    QCOMPARE(eleventh.line, otherLine ? other : 0);
    QCOMPARE(rooms(other), otherLine ? QStringList {"999"} : QStringList());
    QCOMPARE(m_rig->ledger.overflow().size(), std::size_t(otherLine ? 0 : 1));
    QCOMPARE(traceLines().count(QStringLiteral("Rufspeicher voll")), otherLine ? 0 : 1);
    QCOMPARE(m_rig->ledger.find(eleventh.id).has_value(), otherLine);

    // The ringing call is taken: its slot frees.
    m_far->take(ringing);
    m_far->deliver([this] { tick(); });
    tick();
    QVERIFY(!m_rig->ledger.find(ringing));
    QStringList expected = ten.mid(1);
    if (!otherLine)
        expected << QStringLiteral("999");
    QCOMPARE(rooms(line), expected);
    QVERIFY(m_rig->ledger.overflow().empty());
    QVERIFY(m_rig->ledger.find(eleventh.id));
}

void TestRepeatingDialer::faultReport_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<qint16>("minutes");
    QTest::addColumn<int>("counter"); // before the tick
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("reported");
    newRows("counter one below the period", qint16(13), 12, QStringLiteral("4711"), true);
    newRows("counter at the period", qint16(13), 13, QStringLiteral("4711"), false);
    newRows("counter two below the period", qint16(13), 11, QStringLiteral("4711"), false);
    newRows("watchdog period 0", qint16(0), -1, QStringLiteral("4711"), false);
    newRows("fault target 0", qint16(13), 12, QStringLiteral("0"), false);
    newRows("fault target without a number", qint16(13), 12, QStringLiteral("Dect"), false);
    newRows(
        "fault target with text after its number", qint16(13), 12, QStringLiteral("77 Dect"), true);
}

void TestRepeatingDialer::faultReport()
{
    useFetchedLine();
    QFETCH(qint16, minutes);
    QFETCH(int, counter);
    QFETCH(QString, target);
    QFETCH(bool, reported);
    m_rig->settings.Watchdog_Minuten = minutes;
    m_rig->settings.Stoer_Ziel = target;
    m_rig->watchdog.add(counter);
    tick();

    QCOMPARE(traceLines().count(kFaultLine), reported ? 1 : 0);
    QCOMPARE(dialer().stoerung(), reported);
    QCOMPARE(total(CallStatistics::Event::FaultReport), reported ? 1u : 0u);
    if (!reported) {
        QCOMPARE(m_far->dials(), 0);
        return;
    }
    for (int row = 1; row < m_rig->list.rowCount(); ++row)
        if (m_rig->list.text(row) == kFaultLine)
            QCOMPARE(m_rig->list.colour(row), RecordList::Colour::Red);
    // Dialled at once, from the line's own memory.
    QCOMPARE(m_far->dials(), 1);
    QCOMPARE(dialer().aktiver_Ruf(), target);
    QVERIFY(m_rig->ledger.isFaultTarget(dialer().currentCall()));
    QCOMPARE(m_rig->ledger.find(dialer().currentCall())->line, m_line);

    // Once per run.
    m_rig->watchdog.reset();
    m_rig->watchdog.add(12);
    tick();
    QCOMPARE(traceLines().count(kFaultLine), 1);
    QCOMPARE(total(CallStatistics::Event::FaultReport), 1u);
}

// The fault report while a call rings: the call keeps its attempt and its ring time; the fault
// target is dialled as soon as the line is free, before any waiting call.
void TestRepeatingDialer::faultReportDuringCall_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("end"); // how the ringing call ends: busy, time-out, taken
    QTest::addColumn<bool>("olderCall"); // 456 waits, never dialled yet
    newRows("busy", QStringLiteral("busy"), false);
    newRows("rings out, another call waits", QStringLiteral("time-out"), true);
    newRows("taken, another call waits", QStringLiteral("taken"), true);
}

void TestRepeatingDialer::faultReportDuringCall()
{
    useFetchedLine();
    QFETCH(QString, end);
    QFETCH(bool, olderCall);
    m_rig->settings.Watchdog_Minuten = 13;
    m_rig->settings.Stoer_Ziel = QStringLiteral("4711");
    const CallId call = admit(QStringLiteral("123"));
    tick(); // 123 rings
    if (olderCall)
        admit(QStringLiteral("456"));
    tick(4);
    m_rig->watchdog.add(12);
    tick();

    QCOMPARE(traceLines().count(kFaultLine), 1);
    QCOMPARE(dialer().currentCall(), call);
    QCOMPARE(dialer().Rufdauer(), qint16(7));
    QCOMPARE(m_far->dials(), 1);
    QCOMPARE(attemptsOf(QStringLiteral("4711")), 0);

    if (end == QStringLiteral("time-out")) {
        ticksUntil([this] { return idle(); });
    } else {
        end == QStringLiteral("busy") ? m_far->clear(call, kBusy) : m_far->take(call);
        m_far->deliver([this] { tick(); });
    }
    const QString outcome =
        end == QStringLiteral("taken")  ? takenText(m_line) + QStringLiteral("|1")
        : end == QStringLiteral("busy") ? QStringLiteral("keine Wahlverbindung|2")
                                        : QStringLiteral("keine Wahlverbindung|0");
    QCOMPARE(outcomes(), QStringList {QStringLiteral("123|") + outcome});
    if (idle())
        QCOMPARE(ticksUntilDial(), 1);
    QCOMPARE(m_far->dials(), 2);
    QCOMPARE(dialer().aktiver_Ruf(), QStringLiteral("4711"));
}

// The fault report for a full memory, with no other line to take calls: it waits at the front
// of the overflow, overwrites no call, takes the first slot that frees ahead of the overflow's
// calls, and is dialled before the waiting calls.
void TestRepeatingDialer::faultReportOnFullMemory_data()
{
    QTest::addColumn<int>("line");
    newRows("one call in the overflow already");
}

void TestRepeatingDialer::faultReportOnFullMemory()
{
    QFETCH(int, line);
    useLine(line);
    if (line == 2)
        m_capi.missing = QStringList {QStringLiteral("/etc/capi20.conf")};
    build();
    if (line == 1)
        m_rig->settings.MSN2 = 0;
    m_rig->settings.Watchdog_Minuten = 13;
    m_rig->settings.Stoer_Ziel = QStringLiteral("4711");
    QStringList ten;
    for (int room = 101; room <= 110; ++room) {
        ten << QString::number(room);
        admit(ten.last());
    }
    admit(QStringLiteral("999"));
    tick();
    const CallId ringing = dialer().currentCall();
    m_rig->watchdog.add(12);
    tick();

    QCOMPARE(traceLines().count(kFaultLine), 1);
    QCOMPARE(rooms(line), ten);
    QCOMPARE(m_rig->ledger.overflow().size(), std::size_t(2));
    QCOMPARE(m_rig->ledger.overflow().front().room, QStringLiteral("4711"));
    QCOMPARE(dialer().currentCall(), ringing);

    m_far->take(ringing);
    m_far->deliver([this] { tick(); });
    tick();
    QStringList expected = ten.mid(1) << QStringLiteral("4711");
    expected.sort();
    QCOMPARE(rooms(line), expected);
    QCOMPARE(m_rig->ledger.overflow().size(), std::size_t(1));
    QCOMPARE(m_rig->ledger.overflow().front().room, QStringLiteral("999"));
    // The fault target is dialled as soon as it has a slot; unanswered, it takes its turn
    // behind the calls not yet dialled.
    QCOMPARE(dialer().aktiver_Ruf(), QStringLiteral("4711"));
    m_far->clear(dialer().currentCall(), kBusy);
    m_far->deliver([this] { tick(); });
    QCOMPARE(dialer().aktiver_Ruf(), QStringLiteral("102"));
}

// A call that waits with attempts behind it when the program starts is dialled again after the
// pause, with the counter it had.
void TestRepeatingDialer::restartDialsWaitingCallAfterPause_data()
{
    QTest::addColumn<int>("line");
    newRows("one unanswered attempt before");
}

void TestRepeatingDialer::restartDialsWaitingCallAfterPause()
{
    useFetchedLine();
    const CallId call = admit(QStringLiteral("123"));
    tick();
    ticksUntil([this] { return idle(); });
    QCOMPARE(attemptsOf(QStringLiteral("123")), 1);

    build();
    QCOMPARE(attemptsOf(QStringLiteral("123")), 1);
    QCOMPARE(m_rig->ledger.find(call)->line, m_line);
    QCOMPARE(ticksUntilDial(), 46);
    QCOMPARE(dialer().currentCall(), call);
}

// The operator ends the attempt (emptying the memory, for instance): it counts as unanswered,
// and the line hangs up.
void TestRepeatingDialer::operatorHangsUp_data()
{
    QTest::addColumn<int>("line");
    newRows("while it rings");
}

void TestRepeatingDialer::operatorHangsUp()
{
    useFetchedLine();
    admit(QStringLiteral("123"));
    tick(3);
    QVERIFY(!m_far->hungUp());
    dialer().modem_auflegen();

    QVERIFY(idle());
    QVERIFY(m_far->hungUp());
    QCOMPARE(outcomes(), QStringList {QStringLiteral("123|keine Wahlverbindung|0")});
    QCOMPARE(attemptsOf(QStringLiteral("123")), 1);
    QCOMPARE(m_rig->watchdog.Watchdog_Zaehler(), 0);
}

// ---- Line 1: CAPI ----

void TestRepeatingDialer::toLegalNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("number");
    QTest::newRow("international with blanks, brackets, dash") << " +49 (30) 123-45 "
                                                               << "00493012345";
    QTest::newRow("+0 becomes 0") << "+0301234"
                                  << "0301234";
    QTest::newRow("# kept, letters dropped") << "12#3a"
                                             << "12#3";
    QTest::newRow("no digits") << "Bad"
                               << "";
    QTest::newRow("plus alone") << "+"
                                << "00";
    QTest::newRow("plus after a blank") << "  +1"
                                        << "001";
    QTest::newRow("plus inside is dropped") << "0+1"
                                            << "01";
    QTest::newRow("a tab is no blank, so the plus is dropped") << "\t+49"
                                                               << "49";
    QTest::newRow("digits of other scripts dropped") << QStringLiteral("1\u0662\uFF13") << "1";
}

void TestRepeatingDialer::toLegalNumber()
{
    QFETCH(QString, text);
    QFETCH(QString, number);
    QCOMPARE(CapiLine::toLegalNumber(text), number);
}

void TestRepeatingDialer::dialString_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("room");
    QTest::addColumn<qint16>("msn");
    QTest::addColumn<QByteArray>("numbers"); // called, then calling party number
    QTest::addColumn<QString>("line");
    QTest::newRow("prefix 0, room 123")
        << "0"
        << "123" << qint16(21) << hex("05 80 30 31 32 33  04 01 80 32 31")
        << "Anruf begonnen (3, 0):  0123";
    QTest::newRow("prefix written with + and blanks")
        << "+49 30 "
        << "5" << qint16(21) << hex("08 80 30 30 34 39 33 30 35  04 01 80 32 31")
        << "Anruf begonnen (3, 0):  +49 30 5";
    QTest::newRow("MSN 0") << "0"
                           << "123" << qint16(0) << hex("05 80 30 31 32 33  03 01 80 30")
                           << "Anruf begonnen (3, 0):  0123";
}

void TestRepeatingDialer::dialString()
{
    QFETCH(QString, prefix);
    QFETCH(QString, room);
    QFETCH(qint16, msn);
    QFETCH(QByteArray, numbers);
    QFETCH(QString, line);
    build();
    m_rig->settings.Wahl_Zusatz = prefix;
    m_rig->settings.MSN1 = msn;
    admit(room);
    tick();

    QCOMPARE(m_capi.sent.size(), 1);
    const QByteArray request = m_capi.sent.first();
    QCOMPARE(request.mid(2, 6), hex("0300 02 80 0100"));
    QCOMPARE(request.mid(14, numbers.size()), numbers);
    QCOMPARE(traceLines(), QStringList {line});
    QCOMPARE(dialer().aktiver_Ruf(), room);
}

// A call is taken when its own connection became active, whatever Reason its end carries;
// without that, not, whatever the Reason.
void TestRepeatingDialer::takenOnlyWhenAnswered_data()
{
    QTest::addColumn<QByteArrayList>("messages"); // after the CONNECT_CONF; PLCI 0x0101 is its own
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("traceLine");
    QTest::addColumn<int>("outcomeNumber");
    QTest::addColumn<int>("endTick"); // ticks after the dial tick
    const QString room = QStringLiteral("123");
    QTest::newRow("cleared with normal call clearing, never answered")
        << QByteArrayList {disconnectInd(0x0101, 0x3490)} << false << endLine(room, kTaken) << 2
        << 2;
    QTest::newRow("cleared busy") << QByteArrayList {disconnectInd(0x0101, 0x3491)} << false
                                  << endLine(room, kBusy) << 2 << 2;
    QTest::newRow("another PLCI answered, cleared with normal call clearing")
        << QByteArrayList {connectActiveInd(0x0201), disconnectInd(0x0101, 0x3490)} << false
        << endLine(room, kTaken) << 2 << 3;
    QTest::newRow("answered, cleared with normal call clearing")
        << QByteArrayList {connectActiveInd(0x0101), disconnectInd(0x0101, 0x3490)} << true
        << endLine(room, kTaken) << 1 << 3;
    QTest::newRow("answered, cleared without cause")
        << QByteArrayList {connectActiveInd(0x0101), disconnectInd(0x0101, 0)} << true
        << endLine(room, QStringLiteral("No additional information")) << 1 << 3;
    QTest::newRow("answered, cleared as unspecified")
        << QByteArrayList {connectActiveInd(0x0101), disconnectInd(0x0101, 0x349F)} << true
        << endLine(room, QStringLiteral("Normal, unspecified")) << 1 << 3;
    QTest::newRow("answered and staying on the line past the ring time")
        << QByteArrayList {connectActiveInd(0x0101)} << true << timeOutLine(room, 0) << 1 << 44;
    QTest::newRow("never answered, rings out")
        << QByteArrayList {} << false << timeOutLine(room, 0) << 0 << 44;
}

void TestRepeatingDialer::takenOnlyWhenAnswered()
{
    QFETCH(QByteArrayList, messages);
    QFETCH(bool, taken);
    QFETCH(QString, traceLine);
    QFETCH(int, outcomeNumber);
    QFETCH(int, endTick);
    build();
    admit(QStringLiteral("123"));
    tick();
    m_capi.received << messages;
    QCOMPARE(ticksUntil([this] { return idle(); }), endTick);

    QVERIFY(traceLines().contains(traceLine));
    QCOMPARE(
        outcomes(), QStringList {QStringLiteral("123|")
                                 + (taken ? takenText(1) : QStringLiteral("keine Wahlverbindung"))
                                 + u'|' + QString::number(outcomeNumber)});
    QCOMPARE(attemptsOf(QStringLiteral("123")), taken ? -1 : 1);
    QCOMPARE(total(CallStatistics::Event::Taken), taken ? 1u : 0u);
    // The hang-up clears the call at the controller.
    QVERIFY(m_capi.sent.contains(hex("0d00 0300 04 80 0000 01010000 00")));
}

// A CONNECT_CONF that refuses the call ends the attempt at once, with its Info in the record
// list; the next attempt follows the usual pause.
void TestRepeatingDialer::refusedConnectEndsAttemptAtOnce_data()
{
    QTest::addColumn<quint16>("info");
    QTest::addColumn<QString>("text");
    QTest::newRow("out of PLCI") << quint16(0x2003) << "Out of PLCI";
    QTest::newRow("not supported in current state")
        << quint16(0x2001) << "Message not supported in current state";
}

void TestRepeatingDialer::refusedConnectEndsAttemptAtOnce()
{
    QFETCH(quint16, info);
    QFETCH(QString, text);
    build();
    m_capi.confirmConnect = info;
    admit(QStringLiteral("123"));
    tick();
    tick();

    QVERIFY(idle());
    QVERIFY(traceLines().contains(analysisLine(QStringLiteral("Wahl abgewiesen ->"), text)));
    QVERIFY(traceLines().contains(endLine(QStringLiteral("123"), text)));
    QCOMPARE(outcomes(), QStringList {QStringLiteral("123|keine Wahlverbindung|2")});
    QCOMPARE(attemptsOf(QStringLiteral("123")), 1);
    // No connection, so nothing to clear.
    QCOMPARE(m_capi.sent.size(), 1);
    QCOMPARE(ticksUntilDial(), 45);
}

// A CONNECT_REQ that the controller does not confirm within 4 ticks: the controller counts as
// lost, the attempt ends, and the registration is made again after the usual pause.
void TestRepeatingDialer::unconfirmedConnectLosesController_data()
{
    QTest::addColumn<bool>("confirmedAtFourth"); // the CONNECT_CONF comes with the 4th tick
    QTest::newRow("confirmed at the 4th tick") << true;
    QTest::newRow("never confirmed") << false;
}

void TestRepeatingDialer::unconfirmedConnectLosesController()
{
    QFETCH(bool, confirmedAtFourth);
    build();
    m_capi.confirmConnect.reset();
    admit(QStringLiteral("123"));
    tick();
    tick(3);
    if (confirmedAtFourth)
        m_capi.received << FakeCapiLibrary::connectConf(kApplId, 1, 0x0101, 0);
    tick();
    QCOMPARE(m_capi.releases, QList<unsigned>());
    tick();
    if (confirmedAtFourth) {
        tick(10);
        QCOMPARE(m_capi.releases, QList<unsigned>());
        QCOMPARE(m_rig->lines.capiLine().capi().callPlci(), 0x0101);
        QCOMPARE(dialer().aktiver_Ruf(), QStringLiteral("123"));
        return;
    }
    QCOMPARE(m_capi.releases, QList<unsigned> {kApplId});
    QVERIFY(idle());
    QVERIFY(traceLines().contains(analysisLine(
        QStringLiteral("CAPI-Verbindung verloren ->"), QStringLiteral("keine CONNECT_CONF"))));
    QVERIFY(traceLines().contains(
        endLine(QStringLiteral("123"), QStringLiteral("CAPI-Verbindung verloren"))));
    QCOMPARE(outcomes(), QStringList {QStringLiteral("123|keine Wahlverbindung|2")});
    // Line 1 cannot dial: the call waits for line 2, with its counter.
    QCOMPARE(attemptsOf(QStringLiteral("123"), 2), 1);
    QCOMPARE(ticksUntil([this] { return m_capi.registrations.size() == 2; }), 5);
    QVERIFY(m_rig->lines.capiLine().usable());
}

// The end of a call abandoned earlier comes while the next call rings: it is answered and
// settles nothing; the ringing call is settled by its own end.
void TestRepeatingDialer::lateEndOfEarlierCall_data()
{
    QTest::addColumn<QByteArrayList>("late"); // for the first call, PLCI 0x0101
    QTest::addColumn<bool>("answeredHangUp"); // the controller answers every hang-up
    QTest::newRow("normal call clearing")
        << QByteArrayList {disconnectInd(0x0101, 0x3490)} << false;
    QTest::newRow("answered, then normal call clearing")
        << QByteArrayList {connectActiveInd(0x0101), disconnectInd(0x0101, 0x3490)} << false;
    QTest::newRow("user busy") << QByteArrayList {disconnectInd(0x0101, 0x3491)} << false;
    QTest::newRow("controller answers the hang-up with normal call clearing")
        << QByteArrayList {} << true;
}

void TestRepeatingDialer::lateEndOfEarlierCall()
{
    QFETCH(QByteArrayList, late);
    QFETCH(bool, answeredHangUp);
    build();
    if (answeredHangUp)
        m_capi.answerHangUp = 0x3490;
    admit(QStringLiteral("123"));
    const CallId second = admit(QStringLiteral("456"));
    tick();
    ticksUntil([this] { return idle(); });
    QCOMPARE(m_capi.sent.constLast(), hex("0d00 0300 04 80 0000 01010000 00"));
    tick();
    QCOMPARE(dialer().currentCall(), second);
    m_capi.received << late;
    m_far->deliver([this] { tick(); });

    QCOMPARE(dialer().currentCall(), second);
    QCOMPARE(outcomes(), QStringList {QStringLiteral("123|keine Wahlverbindung|0")});
    QCOMPARE(attemptsOf(QStringLiteral("123")), 1);
    QCOMPARE(attemptsOf(QStringLiteral("456")), 0);
    QCOMPARE(m_rig->watchdog.Watchdog_Zaehler(), 0);
    // Every DISCONNECT_IND of the first call is answered.
    QVERIFY(std::any_of(m_capi.sent.cbegin(), m_capi.sent.cend(), [](const QByteArray &sent) {
        return sent.mid(4, 2) == hex("0483") && sent.mid(8, 4) == hex("01010000");
    }));

    m_far->take(second);
    m_far->deliver([this] { tick(); });
    QCOMPARE(outcomes().value(1), QStringLiteral("456|") + takenText(1) + QStringLiteral("|1"));
    QCOMPARE(attemptsOf(QStringLiteral("123")), 1);
}

// Line 1 without a controller: with line 2 configured, its waiting calls move to memory 2 with
// their counters, new calls go there, and its fault report goes over line 2; without line 2
// they wait in memory 1 and nothing is dialled into nothing.
void TestRepeatingDialer::lineOneUnusable_data()
{
    QTest::addColumn<QStringList>("missing"); // the controller is not configured at all
    QTest::addColumn<bool>("lineTwo");
    QTest::newRow("not configured, line 2 configured")
        << QStringList {QStringLiteral("/etc/capi20.conf")} << true;
    QTest::newRow("not reachable, line 2 configured") << QStringList() << true;
    QTest::newRow("not configured, no line 2")
        << QStringList {QStringLiteral("/etc/capi20.conf")} << false;
}

void TestRepeatingDialer::lineOneUnusable()
{
    QFETCH(QStringList, missing);
    QFETCH(bool, lineTwo);
    // A call with two attempts behind it waits in memory 1 from the last run.
    QFile memory1(memoryFile(1));
    QVERIFY(memory1.open(QIODevice::WriteOnly));
    memory1.write("\"123\",2,77\r\n");
    memory1.close();
    m_capi.missing = missing;
    m_capi.registerResult = 0x1009;
    build();
    if (!lineTwo)
        m_rig->settings.MSN2 = 0;
    m_rig->settings.Watchdog_Minuten = 13;
    m_rig->settings.Stoer_Ziel = QStringLiteral("4711");
    RepeatingDialer &line1 = m_rig->lines.line1();
    RepeatingDialer &line2 = m_rig->lines.line2();
    const auto tickBoth = [&] {
        m_clock.current = m_clock.current.addSecs(1);
        line1.tick();
        line2.tick();
    };
    tickBoth();
    const CallLedger::Admitted fresh =
        m_rig->ledger.admit(QStringLiteral("456"), m_rig->lines.lines());

    const int waiting = lineTwo ? 2 : 1;
    QCOMPARE(fresh.line, waiting);
    QCOMPARE(rooms(waiting), (QStringList {"123", "456"}));
    QCOMPARE(attemptsOf(QStringLiteral("123"), waiting), 2);
    QCOMPARE(m_rig->ledger.find(77)->line, waiting);
    tickBoth();
    QCOMPARE(m_starter.starts.size(), lineTwo ? 1 : 0);
    QCOMPARE(line2.aktiver_Ruf(), lineTwo ? QStringLiteral("456") : QString());

    m_rig->watchdog.add(12);
    tickBoth();
    // Line 1's fault report waits with its calls.
    QCOMPARE(rooms(waiting), (QStringList {"123", "456", "4711"}));
    if (lineTwo) {
        // Line 2 reports the same fault at its own tick: the handset is rung once.
        QCOMPARE(traceLines().count(kFaultLine), 1);
        QVERIFY(rooms(1).isEmpty());
        // The fault target is dialled as soon as line 2 is free, before the waiting calls.
        useLine(2);
        m_far->clear(line2.currentCall(), kBusy);
        tickBoth();
        QCOMPARE(line2.aktiver_Ruf(), QStringLiteral("4711"));
    }
    for (int i = 0; i < 300; ++i)
        tickBoth();
    QVERIFY(m_capi.sent.isEmpty());
    QCOMPARE(line1.aktiver_Ruf(), QString());
}

// ---- Line 2: the external dialler ----

void TestRepeatingDialer::attemptStartsTheDialler_data()
{
    QTest::addColumn<qint16>("msn2");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QStringList>("arguments"); // the call's identity follows
    QTest::newRow("MSN 22, prefix 0, room 123") << qint16(22) << "0"
                                                << "123" << QStringList {"-22", "-0123", "-45"};
    QTest::newRow("no prefix") << qint16(22) << ""
                               << "7" << QStringList {"-22", "-7", "-45"};
    QTest::newRow("the number is not reduced to digits")
        << qint16(22) << "+49 (0)"
        << "5" << QStringList {"-22", "-+49 (0)5", "-45"};
    QTest::newRow("blanks, quotes and ; stay inside one argument")
        << qint16(22) << "0 \"; rm -rf ~ '$(x)` |"
        << "12" << QStringList {"-22", "-0 \"; rm -rf ~ '$(x)` |12", "-45"};
}

void TestRepeatingDialer::attemptStartsTheDialler()
{
    QFETCH(qint16, msn2);
    QFETCH(QString, prefix);
    QFETCH(QString, room);
    QFETCH(QStringList, arguments);
    useLine(2);
    build();
    m_rig->settings.MSN2 = msn2;
    m_rig->settings.Wahl_Zusatz = prefix;
    const CallId call = admit(room);
    m_dialler->write("\"Normal call clearing\"\r\n");
    tick();

    QCOMPARE(m_starter.starts.size(), 1);
    const FakeProgramStarter::Start &start = m_starter.starts.first();
    QCOMPARE(start.program, m_dir->filePath(QStringLiteral("l2")));
    QCOMPARE(start.arguments, arguments + QStringList {QStringLiteral("-id%1").arg(call)});
    QCOMPARE(start.workingDirectory, m_dir->path());
    QCOMPARE(linesOf(m_dir->filePath(QStringLiteral("L2_ok.dat"))), QStringList {"\"!\""});
    // The marker of an earlier run is gone before the dialler starts.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("disconnect.dat"))));
    QCOMPARE(traceLines(), QStringList {"Anruf begonnen :  " + prefix + room});
    QCOMPARE(dialer().aktiver_Ruf(), room);
}

// disconnect.dat while the dialler's run goes on: its first value is the end reason, and
// "Normal call clearing" alone means taken.
void TestRepeatingDialer::callEndsByMarker_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("taken");
    // A marker without its line end may still be being written: it is read again on the next
    // three ticks and taken as it stands at the fourth.
    QTest::addColumn<int>("ticksToEnd");
    QTest::newRow("Normal call clearing")
        << QByteArray("\"Normal call clearing\"\r\n") << "Normal call clearing" << true << 1;
    QTest::newRow("User busy") << QByteArray("\"User busy\"\r\n") << "User busy" << false << 1;
    QTest::newRow("unquoted after blanks, more values")
        << QByteArray("   Normal call clearing,16\r\n") << "Normal call clearing" << true << 1;
    QTest::newRow("LF alone ends the line")
        << QByteArray("\"Normal call clearing\"\n") << "Normal call clearing" << true << 1;
    QTest::newRow("text after the closing quote, no line end")
        << QByteArray("\"Normal call clearing\"x,1") << "Normal call clearing" << true << 4;
    QTest::newRow("other case is not taken")
        << QByteArray("\"normal call clearing\"\r\n") << "normal call clearing" << false << 1;
    QTest::newRow("quote left open, no line end, runs to the end")
        << QByteArray("\"Normal call clearing") << "Normal call clearing" << true << 4;
    QTest::newRow("quote left open takes the line end")
        << QByteArray("\"Normal call clearing\r\n") << "Normal call clearing\r\n"
        << false << 1;
    QTest::newRow("empty file") << QByteArray() << "" << false << 4;
    QTest::newRow("binary") << QByteArray("\0\xff,", 3) << QString::fromLatin1("\0\xff", 2) << false
                            << 4;
    QTest::newRow("second line not a number: a one-line marker")
        << QByteArray("\"User busy\"\r\nabc\r\n") << "User busy" << false << 1;
}

void TestRepeatingDialer::callEndsByMarker()
{
    QFETCH(QByteArray, marker);
    QFETCH(QString, reason);
    QFETCH(bool, taken);
    QFETCH(int, ticksToEnd);
    useLine(2);
    build();
    admit(QStringLiteral("123"));
    tick();
    QCOMPARE(dialer().aktiver_Ruf(), QStringLiteral("123"));

    m_dialler->write(marker);
    tick(ticksToEnd - 1);
    QCOMPARE(dialer().aktiver_Ruf(), QStringLiteral("123"));
    tick();
    QVERIFY(idle());
    QCOMPARE(
        traceLines(), (QStringList {QStringLiteral("Anruf begonnen :  0123"),
                          endLine(QStringLiteral("123"), reason), QStringLiteral("Auflegen")}));
    QCOMPARE(
        outcomes(), QStringList {taken ? QStringLiteral("123|Ruf wurde angenommen (Speicher 2)|1")
                                       : QStringLiteral("123|keine Wahlverbindung|2")});
    QCOMPARE(attemptsOf(QStringLiteral("123")), taken ? -1 : 1);
}

// Which marker ends the current attempt: one that names the call, whenever it comes; none that
// names another call; one without a call only while the run goes on or within 2 s of its end.
void TestRepeatingDialer::markerBelongsToItsRun_data()
{
    QTest::addColumn<QString>("names"); // the call it names: this, other, none
    QTest::addColumn<int>("secondsAfterRun"); // -1: the run goes on
    QTest::addColumn<bool>("accepted");
    QTest::newRow("no call, run goes on") << "none" << -1 << true;
    QTest::newRow("no call, 2 s after the run ended") << "none" << 2 << true;
    QTest::newRow("no call, 3 s after the run ended") << "none" << 3 << false;
    QTest::newRow("this call, 20 s after the run ended") << "this" << 20 << true;
    QTest::newRow("this call, run goes on") << "this" << -1 << true;
    QTest::newRow("another call, run goes on") << "other" << -1 << false;
}

void TestRepeatingDialer::markerBelongsToItsRun()
{
    QFETCH(QString, names);
    QFETCH(int, secondsAfterRun);
    QFETCH(bool, accepted);
    useLine(2);
    build();
    const CallId call = admit(QStringLiteral("123"));
    tick();
    if (secondsAfterRun >= 0) {
        m_starter.runs.first()->running = false;
        tick(); // the run is seen to have ended
        m_clock.current = m_clock.current.addSecs(secondsAfterRun - 1);
    }
    QByteArray marker("\"Normal call clearing\"\r\n");
    if (names == QStringLiteral("this"))
        marker += QByteArray::number(call) + "\r\n";
    else if (names == QStringLiteral("other"))
        marker += QByteArray::number(call - 1) + "\r\n";
    m_dialler->write(marker);
    tick();

    QCOMPARE(idle(), accepted);
    QCOMPARE(outcomes(),
        accepted ? QStringList {QStringLiteral("123|Ruf wurde angenommen (Speicher 2)|1")}
                 : QStringList());
    if (accepted)
        return;
    // Ignored, the attempt rings until its time-out.
    QCOMPARE(ticksUntil([this] { return idle(); }), secondsAfterRun >= 0 ? 42 : 43);
    QCOMPARE(outcomes(), QStringList {QStringLiteral("123|keine Wahlverbindung|0")});
}

// The attempt's run is asked to end (SIGTERM) at the time-out and killed (SIGKILL) 2 s later,
// unless it ended; a run still going when the next attempt starts is killed before that.
void TestRepeatingDialer::runEndedAtTimeOut_data()
{
    QTest::addColumn<bool>("nextWaits"); // another call waits and is dialled at once
    QTest::addColumn<bool>("endsOnTerm"); // the run ends when asked
    QTest::newRow("lone call, run keeps going") << false << false;
    QTest::newRow("lone call, run ends when asked") << false << true;
    QTest::newRow("next call waits, run keeps going") << true << false;
}

void TestRepeatingDialer::runEndedAtTimeOut()
{
    QFETCH(bool, nextWaits);
    QFETCH(bool, endsOnTerm);
    useLine(2);
    build();
    admit(QStringLiteral("123"));
    if (nextWaits)
        admit(QStringLiteral("456"));
    tick();
    const auto run = m_starter.runs.first();
    QCOMPARE(ticksUntil([this] { return idle(); }), 44);
    QVERIFY(run->terminated);
    QVERIFY(!run->killed);
    if (endsOnTerm)
        run->running = false;
    tick();
    if (nextWaits) {
        // The next attempt's start came after the kill.
        QCOMPARE(m_starter.starts.size(), 2);
        QVERIFY(run->killed);
        QCOMPARE(m_starter.runs.last()->killed, false);
        return;
    }
    QVERIFY(!run->killed);
    tick();
    QCOMPARE(run->killed, !endsOnTerm);
}

// A disconnect.dat that cannot be removed before the start belongs to an earlier call: it ends
// no later call, which rings until its time-out.
void TestRepeatingDialer::markerThatCannotBeRemovedEndsNoLaterCall()
{
    useLine(2);
    build();
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("disconnect.dat/in the way")));
    admit(QStringLiteral("123"));
    tick();
    QCOMPARE(ticksUntil([this] { return idle(); }), 44);
    QCOMPARE(outcomes(), QStringList {QStringLiteral("123|keine Wahlverbindung|0")});
}

// A dialler that does not start is not reported: the attempt rings out.
void TestRepeatingDialer::diallerThatDoesNotStartRingsOut()
{
    useLine(2);
    build();
    m_starter.result = false;
    admit(QStringLiteral("123"));
    tick();
    QCOMPARE(m_starter.starts.size(), 1);
    QCOMPARE(ticksUntil([this] { return idle(); }), 44);
    QCOMPARE(outcomes(), QStringList {QStringLiteral("123|keine Wahlverbindung|0")});
}

void TestRepeatingDialer::programStarterPassesEachArgumentAsItStands()
{
    const QString touch = QStandardPaths::findExecutable(QStringLiteral("touch"));
    if (touch.isEmpty())
        QSKIP("touch is not installed");
    QTemporaryDir workingDirectory;
    const QDir dir(workingDirectory.path());
    QStringList names {"a b", "c;d", "e\"f", "$(g)", "h|i", "'j'"};
    QtProgramStarter starter;

    const std::unique_ptr<ProgramRun> run = starter.start(touch, names, dir.path());
    QVERIFY(run);
    QTRY_VERIFY(!run->running());
    QStringList created = dir.entryList(QDir::Files);
    created.sort();
    names.sort();
    QCOMPARE(created, names);

    QVERIFY(!starter.start(dir.filePath(QStringLiteral("l2")), {}, dir.path()));

    // A run asked to end ends.
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    const std::unique_ptr<ProgramRun> sleeping = starter.start(sleep, {"30"}, dir.path());
    QVERIFY(sleeping && sleeping->running());
    sleeping->terminate();
    QTRY_VERIFY(!sleeping->running());
}

TELVARIN_TEST_MAIN(TestRepeatingDialer)
#include "tst_repeatingdialer.moc"
