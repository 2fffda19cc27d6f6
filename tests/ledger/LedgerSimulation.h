#pragma once

// The deterministic simulation of the whole core: the real Core, built on fakes in a program
// directory of its own, driven step by step without the event loop's timers. Its choices
// decide what arrives from the nurse-call system, what the network and the handsets do, when
// the controller goes, how the line-2 dialler behaves, and when the program is killed or quit;
// after every step the ledger's promises are checked against the files on disk and against
// what the models saw. Shared by the suite (seeded runs) and the fuzz target (the fuzzer's
// bytes as choices).

#include "SimulationModels.h"

#include "app/Core.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeLoginDialog.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeSerialPort.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeSystemRestart.h"
#include "fakes/FakeTrayIcon.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>

namespace sim {

// One row of a call file as the disk holds it.
struct DiskCall
{
    QString room;
    int attempts = 0;
    CallId id = 0;
    int part = 0; // 1, 2: the memory; 0: the overflow

    bool operator==(const DiskCall &) const = default;
};

// The three call files, read on their own terms: a quoted number, a counter, an identity.
inline std::vector<DiskCall> readCallFiles(const QString &dir, QString *problem)
{
    static const QRegularExpression row(QString::fromLatin1(R"re(^"([^"]*)",(\d+)(?:,(\d+))?$)re"));
    std::vector<DiskCall> calls;
    const std::pair<const char *, int> files[] = {
        {"/last_Calls.txt", 1}, {"/last_Calls2.txt", 2}, {"/last_Calls_Ueberlauf.txt", 0}};
    for (const auto &[name, part] : files) {
        QFile file(dir + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QString text = QString::fromLatin1(line).remove(u'\r');
            if (text.isEmpty())
                continue;
            const QRegularExpressionMatch match = row.match(text);
            if (!match.hasMatch()) {
                *problem =
                    QStringLiteral("unreadable row in %1: %2").arg(QLatin1String(name), text);
                continue;
            }
            if (match.captured(1).isEmpty())
                continue;
            calls.push_back({match.captured(1), match.captured(2).toInt(),
                match.captured(3).toULongLong(), part});
        }
    }
    return calls;
}

class Simulation
{
public:
    static constexpr int kRoomLow = 100;
    static constexpr int kRooms = 40;
    inline static const QString kFaultTarget = QStringLiteral("499");
    // A call given up stands at this count when it leaves.
    static constexpr int kGiveUpAttempts = 30;
    // One attempt at most, in ticks of its line, with the ring time and a tick either side.
    static constexpr int kAttemptTicks = 47;

    explicit Simulation(Choices &choices)
        : m_choices(choices)
        , m_starter(m_dir.path())
    {
        m_lineTwo = m_choices.chance(75);
        m_watchdogMinutes = m_choices.chance(50) ? 20 : 0;
        m_secondAck = m_choices.chance(80);
        m_quiet = m_choices.chance(30);
        if (m_choices.chance(5))
            m_capi.missing = {QStringLiteral("/etc/capi20.conf")};
        wireModels();
    }
    Q_DISABLE_COPY_MOVE(Simulation)

    // Runs up to the given number of steps; the first broken promise, or empty.
    QString run(int steps)
    {
        if (!m_dir.isValid())
            return QStringLiteral("no program directory");
        writeInstallation();
        startProgram();
        for (int step = 0; step < steps && m_failure.isEmpty() && !m_choices.exhausted(); ++step) {
            this->step();
            check();
        }
        m_core.reset();
        return m_failure;
    }

    int restarts() const { return m_restarts; }
    int settledCalls() const { return m_settled; }

private:
    struct Tracked
    {
        QString room;
        int part = 0;
        int attempts = 0;
        bool takenAllowed = false; // its own outcome said a handset took it
        std::optional<QDateTime> answerSeen; // the core read that answer while dialling it
        QDateTime waitingSince; // for its next attempt, on its line
    };

    // ---- the installation and the program's life ---------------------------------------

    void writeInstallation()
    {
        const auto number = [](int value) { return QByteArray::number(value); };
        // Neustart_Ein 0: quitting asks the operator; Watchdog_Ein 0: no restart of the PC;
        // duplicate window off; room numbers 1 to 499; the second ACK as chosen.
        const QByteArray ini = "#FALSE#,\"\",\"a.prf\",0,0,\"8163\",499,1,\"\",0,0\r\n\""
                               + kFaultTarget.toLatin1() + "\",0,11," + number(m_watchdogMinutes)
                               + ",0,0," + number(m_lineTwo ? 22 : 0) + ','
                               + number(m_secondAck ? 1 : 0) + "\r\n";
        const QByteArray profile = "5,1,,,,0,,,,0,,,1,10,0,1,10,1\r\n"
                                   "4,0,,,,0,,,,0,,,0,8,0,2,8,1\r\n"
                                   "\"\",\"12\",,\"K\",15\r\n";
        write(QStringLiteral("/Telvarin.ini"), ini);
        write(QStringLiteral("/a.prf"), profile);
        QDir(m_dir.path()).mkdir(QStringLiteral("Protokolle"));
    }
    void write(const QString &name, const QByteArray &content)
    {
        QFile file(m_dir.path() + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            fail(QStringLiteral("cannot write ") + name);
    }

    void startProgram()
    {
        m_core = std::make_unique<Core>(
            m_dir.path(), Core::Platform {m_port, m_capi, m_starter, m_store, m_clock, m_restart,
                              m_prompts, m_loginDialog, m_tray});
        m_processDials = 0;
        m_lastDial.clear();
        m_processEnded = 0;
        m_diskRead = false;
        m_core->lifecycle.Form_Load({});
        // A new process knows nothing of answers the old one read.
        for (auto &[id, call] : m_calls) {
            call.answerSeen.reset();
            call.waitingSince = m_clock.current;
        }
        m_lineWorkingSince.fill(m_clock.current);
        // A new process begins the pause of its lines afresh.
        m_idleSince.fill(m_clock.current);
        if (m_lineOneGone)
            m_lineOneGone = m_clock.current;
    }

    // The process is killed: nothing of it survives but its files.
    void killProgram()
    {
        check();
        m_core.reset();
        m_starter.killAll();
        // Whatever the old process had queued for its event loop is gone with it.
        QCoreApplication::removePostedEvents(nullptr);
        ++m_restarts;
        trace(QStringLiteral("program killed and started again"));
        startProgram();
    }

    // The operator quits while calls and ticks go on under the question; the program then
    // starts again.
    void quitWhilePromptWaits()
    {
        int nested = 1 + int(m_choices.pick(6));
        m_prompts.whileAsked = [this, &nested] {
            while (nested-- > 0 && m_failure.isEmpty()) {
                m_choices.chance(50) ? arrive(1) : advance(1 + int(m_choices.pick(4)));
                check();
            }
        };
        const bool yes = m_choices.chance(70);
        m_prompts.buttonAnswers.enqueue(
            yes ? OperatorPrompts::Button::Yes : OperatorPrompts::Button::No);
        const bool ended = m_core->lifecycle.Form_QueryUnload(Lifecycle::BySystem);
        m_prompts.whileAsked = nullptr;
        m_prompts.buttonAnswers.clear();
        if (ended != yes)
            fail(QStringLiteral("quit answered %1 but the program %2").arg(yes).arg(ended));
        if (ended)
            killProgram();
    }

    // ---- the steps -------------------------------------------------------------------------

    // One event, by the weights of this sequence's tempo: a busy ward sends a call every few
    // steps, a quiet one leaves the lines alone for long stretches.
    void step()
    {
        enum Event {
            Ticks,
            Call,
            Burst,
            Answer,
            Clear,
            Late,
            Controller,
            NoDialler,
            Kill,
            Quit,
            Wait
        };
        const std::array<unsigned, 11> weights = {
            55, m_quiet ? 2u : 12u, 2, 8, 6, 2, 3, 1, 3, 2, m_quiet ? 16u : 6u};
        unsigned what = m_choices.pick(std::accumulate(weights.cbegin(), weights.cend(), 0u));
        std::size_t event = 0;
        while (what >= weights.at(event))
            what -= weights.at(event++);
        switch (Event(event)) {
        case Ticks: advance(1 + int(m_choices.pick(8))); break;
        case Call: arrive(1); break;
        case Burst: arrive(21 + int(m_choices.pick(8))); break;
        case Answer: farEnd(true); break;
        case Clear: farEnd(false); break;
        case Late: lateIndication(); break;
        case Controller: controllerChange(); break;
        case NoDialler: m_starter.fails = true; break;
        case Kill: killProgram(); break;
        case Quit: quitWhilePromptWaits(); break;
        case Wait: advance(20 + int(m_choices.pick(100))); break;
        }
    }

    // Half-seconds pass: line 1 ticks every second, line 2 every 1.5 s, the minute tick every
    // 59 s, and the line-2 dialler's runs at each of line 2's ticks.
    void advance(int halfSeconds)
    {
        for (int i = 0; i < halfSeconds && m_failure.isEmpty(); ++i) {
            m_clock.current = m_clock.current.addMSecs(500);
            ++m_halfSeconds;
            if (m_halfSeconds % 2 == 0) {
                m_core->dialOut.line1().tick();
                check();
                checkOverflow();
            }
            if (m_halfSeconds % 3 == 0) {
                m_starter.tick();
                m_core->dialOut.line2().tick();
                check();
                checkOverflow();
            }
            if (m_halfSeconds % 118 == 0)
                m_core->minuteTick.Timer1_Timer();
            checkTimeBounds();
        }
    }

    // Calls arrive from the nurse-call system, each as the selection, its ACK, the record
    // and, with the record stored, the second ACK; without the second ACK the record counts as
    // handed over once the receive engine has processed it.
    void arrive(int count)
    {
        for (int i = 0; i < count && m_failure.isEmpty(); ++i) {
            const int room = kRoomLow + int(m_choices.pick(kRooms));
            m_port.deliver(QByteArray("\x04"
                                      "1\x05"
                                      "2\x05",
                5));
            const qsizetype before = m_port.sent.size();
            m_port.deliver("12  " + QByteArray::number(room).rightJustified(4, ' ') + " Bad 4711");
            const bool handedOver = m_secondAck ? m_port.sent.mid(before) == QByteArray(1, '\x06')
                                                : m_core->engine.Satz_verarbeitet();
            if (!handedOver)
                continue;
            trace(QStringLiteral("call from room %1 acknowledged").arg(room));
            acknowledged(QString::number(room));
        }
    }

    // A handset answers a ringing call (or the network clears it) on line 1.
    void farEnd(bool answer)
    {
        const std::vector<qint32> live = m_capi.liveConnections();
        if (live.empty())
            return advance(1);
        const qint32 plci = live.at(m_choices.pick(unsigned(live.size())));
        trace(QStringLiteral("far end %1 PLCI %2 (call %3)")
                  .arg(answer && !m_capi.connection(plci).active ? "answers" : "clears")
                  .arg(plci)
                  .arg(m_capi.connection(plci).call));
        if (answer && !m_capi.connection(plci).active) {
            if (auto it = m_calls.find(m_capi.connection(plci).call); it != m_calls.end())
                it->second.takenAllowed = true;
            m_capi.answer(plci);
            return;
        }
        const quint16 reasons[] = {ControllerModel::kNormalClearing, ControllerModel::kUserBusy,
            ControllerModel::kNoAnswer};
        m_capi.clear(plci, reasons[m_choices.pick(3)]);
    }

    void lateIndication()
    {
        const std::vector<qint32> ended = m_capi.endedConnections();
        if (ended.empty())
            return advance(1);
        m_capi.lateIndication(
            ended.at(m_choices.pick(unsigned(ended.size()))), m_choices.chance(50));
    }

    void controllerChange()
    {
        trace(QStringLiteral("controller present %1 silent %2 changes")
                  .arg(m_capi.present)
                  .arg(m_capi.silent));
        if (!m_capi.present) {
            m_capi.present = true;
            m_capi.pendingRegistrations = int(m_choices.pick(8));
            m_lineOneGone.reset();
            m_lineWorkingSince[0] = m_clock.current;
        } else if (m_capi.silent) {
            m_capi.silent = false;
            m_lineWorkingSince[0] = m_clock.current;
        } else if (m_choices.chance(50)) {
            m_capi.lose();
            m_lineOneGone = m_clock.current;
        } else {
            m_capi.silent = true;
        }
    }

    // ---- the models' questions -------------------------------------------------------------

    void wireModels()
    {
        m_capi.currentCall = [this] { return m_core ? m_core->dialOut.line1().currentCall() : 0; };
        m_capi.hooks.attempted = [this](const QString &called) {
            dialled(1, m_core->dialOut.line1().currentCall(), called);
        };
        m_capi.hooks.connectRequested = [this] {
            const unsigned what = m_choices.pick(20);
            return what < 16   ? ControllerModel::Confirm::Accept
                   : what < 18 ? ControllerModel::Confirm::Refuse
                               : ControllerModel::Confirm::Silent;
        };
        m_capi.hooks.answerSeen = [this](const ControllerModel::Connection &c) {
            if (auto it = m_calls.find(c.call); it != m_calls.end() && !it->second.answerSeen)
                it->second.answerSeen = m_clock.current;
        };
        m_starter.hooks.started = [this](CallId call, const QString &number) {
            DiallerModel::Run run;
            dialled(2, call, number);
            run.script = DiallerModel::Script(m_choices.pick(8));
            run.ticksLeft = 1 + int(m_choices.pick(50));
            run.other = m_calls.empty() ? call + 1
                                        : std::next(m_calls.begin(),
                                            long(m_choices.pick(unsigned(m_calls.size()))))
                                              ->first;
            if (run.script == DiallerModel::Script::OtherCall && run.other == call)
                run.script = DiallerModel::Script::Silent;
            trace(QStringLiteral("l2 run script %1 in %2 ticks")
                      .arg(int(run.script))
                      .arg(run.ticksLeft));
            return run;
        };
        m_starter.hooks.takenWritten = [this](CallId call, bool complete) {
            if (auto it = m_calls.find(call); it != m_calls.end()) {
                it->second.takenAllowed = true;
                if (complete && !it->second.answerSeen)
                    it->second.answerSeen = m_clock.current;
            }
        };
    }

    // The calls the running program's ledger holds (a new call is dialled before its file is
    // synced; the disk must have it once its record is acknowledged).
    std::vector<DiskCall> ledgerCalls() const
    {
        std::vector<DiskCall> calls;
        for (int part = 1; part <= 2; ++part) {
            const CallMemory &memory = m_core->ledger.memory(part);
            for (int slot = 0; slot < CallMemory::kSlots; ++slot) {
                if (!memory.Rufspeicher(slot).isEmpty())
                    calls.push_back({memory.Rufspeicher(slot), memory.Rufwiederholung(slot),
                        memory.callId(slot), part});
            }
        }
        for (const StoredCall &call : m_core->ledger.overflow())
            calls.push_back({call.room, call.attempts, call.id, 0});
        return calls;
    }

    // The line began an attempt for the call to the number: it must be a waiting call of
    // that line's memory, with that number, and due by the round-robin order.
    void dialled(int line, CallId call, const QString &number)
    {
        const std::vector<DiskCall> disk = ledgerCalls();
        const auto own = std::find_if(disk.cbegin(), disk.cend(),
            [&](const DiskCall &c) { return c.id == call && c.part == line; });
        if (own == disk.cend()) {
            fail(QStringLiteral("line %1 dialled call %2 (%3), which is not in its memory")
                     .arg(line)
                     .arg(call)
                     .arg(number));
            return;
        }
        if (own->room != number)
            fail(QStringLiteral("line %1 dialled %2 for call %3 of room %4")
                     .arg(line)
                     .arg(number, QString::number(call), own->room));
        trace(QStringLiteral("line %1 dials %2 for call %3").arg(line).arg(number).arg(call));
        ++m_dials[call];
        ++m_processDials;
        if (auto it = m_calls.find(call); it != m_calls.end())
            it->second.waitingSince = m_clock.current;
        if (own->room == kFaultTarget)
            return;
        // Round robin: a call this process has not dialled yet goes before the others (the one
        // with the fewest attempts from before first); the others take their turns, the one
        // dialled longest ago first.
        const auto lastDial = [this](CallId id) -> std::optional<quint64> {
            const auto it = m_lastDial.find(id);
            return it == m_lastDial.end() ? std::nullopt : std::optional(it->second);
        };
        const std::optional<quint64> ownLast = lastDial(call);
        for (const DiskCall &other : disk) {
            if (other.part != line || other.room == kFaultTarget || other.id == call)
                continue;
            const std::optional<quint64> otherLast = lastDial(other.id);
            const bool otherFirst = ownLast ? (!otherLast || *otherLast < *ownLast)
                                            : (!otherLast && other.attempts < own->attempts);
            if (otherFirst)
                fail(QStringLiteral("line %1 dialled room %2 for its attempt %3 before room %4 "
                                    "had its turn (attempt %5)")
                         .arg(line)
                         .arg(own->room)
                         .arg(own->attempts + 1)
                         .arg(other.room)
                         .arg(other.attempts + 1));
        }
        m_lastDial[call] = ++m_dialSequence;
    }

    // ---- the promises ----------------------------------------------------------------------

    // The nurse-call system was told the call is stored: it is on disk now.
    void acknowledged(const QString &room)
    {
        const std::vector<DiskCall> &disk = this->disk();
        const bool stored = std::any_of(
            disk.cbegin(), disk.cend(), [&](const DiskCall &c) { return c.room == room; });
        if (!stored)
            fail(QStringLiteral("room %1 was acknowledged but is not on disk (%2 calls there)")
                     .arg(room)
                     .arg(disk.size()));
        m_acknowledged.insert(room);
        m_newAcknowledged = true;
    }

    void check()
    {
        if (!m_failure.isEmpty())
            return;
        const std::vector<DiskCall> &disk = this->disk();
        // Nothing to look at again while the files stand as they were last checked.
        if (!m_failure.isEmpty())
            return;
        if (m_checkedVersion == m_diskVersion && !m_newAcknowledged)
            return checkAttemptBalance();
        m_checkedVersion = m_diskVersion;
        m_newAcknowledged = false;
        std::set<CallId> ids;
        std::set<QString> rooms;
        for (const DiskCall &c : disk) {
            if (c.id == 0 || !ids.insert(c.id).second)
                return fail(QStringLiteral("identity %1 of room %2 is missing or twice on disk")
                                .arg(c.id)
                                .arg(c.room));
            if (c.room != kFaultTarget && !rooms.insert(c.room).second)
                return fail(QStringLiteral("room %1 waits twice").arg(c.room));
            if (m_settledIds.count(c.id))
                return fail(
                    QStringLiteral("settled call %1 (room %2) is back").arg(c.id).arg(c.room));
            auto it = m_calls.find(c.id);
            if (it == m_calls.end()) {
                // A new call: one the nurse-call system was told is stored, or a fault report.
                if (c.room != kFaultTarget && !m_acknowledged.count(c.room))
                    return fail(QStringLiteral("room %1 appeared without a record").arg(c.room));
                it = m_calls
                         .emplace(
                             c.id, Tracked {c.room, c.part, c.attempts, false, {}, m_clock.current})
                         .first;
                m_processEnded += c.attempts;
            }
            Tracked &t = it->second;
            if (t.room != c.room)
                return fail(QStringLiteral("call %1 changed its room from %2 to %3")
                                .arg(c.id)
                                .arg(t.room, c.room));
            if (c.attempts < t.attempts)
                return fail(QStringLiteral("room %1 lost attempts: %2 after %3")
                                .arg(c.room)
                                .arg(c.attempts)
                                .arg(t.attempts));
            if (c.attempts > m_dials[c.id])
                return fail(QStringLiteral("room %1 counts %2 attempts but was dialled %3 times")
                                .arg(c.room)
                                .arg(c.attempts)
                                .arg(m_dials[c.id]));
            if (c.attempts > t.attempts && t.answerSeen)
                return fail(
                    QStringLiteral("room %1 was answered but counted as unanswered").arg(c.room));
            if (c.part != t.part)
                t.waitingSince = std::max(t.waitingSince, m_clock.current.addSecs(-1));
            t.part = c.part;
            m_processEnded += c.attempts - t.attempts;
            t.attempts = c.attempts;
        }
        for (auto it = m_calls.begin(); it != m_calls.end();) {
            if (ids.count(it->first)) {
                ++it;
                continue;
            }
            const Tracked &t = it->second;
            if (!t.takenAllowed && t.attempts < kGiveUpAttempts)
                return fail(
                    QStringLiteral("room %1 (call %2) left after %3 attempts, never answered")
                        .arg(t.room)
                        .arg(it->first)
                        .arg(t.attempts));
            m_settledIds.insert(it->first);
            m_dials.erase(it->first);
            ++m_settled;
            ++m_processEnded;
            it = m_calls.erase(it);
        }
        m_acknowledged.clear();
        for (const DiskCall &c : disk)
            if (c.room != kFaultTarget)
                m_acknowledged.insert(c.room);
        checkAttemptBalance();
    }

    // Every attempt this process began has ended exactly once (counted as unanswered, or its
    // call settled) or is under way, and the statistics count each one.
    void checkAttemptBalance()
    {
        const RepeatingDialer &line1 = m_core->dialOut.line1();
        const RepeatingDialer &line2 = m_core->dialOut.line2();
        const int underWay =
            (line1.currentCall() != 0 ? 1 : 0) + (line2.currentCall() != 0 ? 1 : 0);
        if (m_processDials != m_processEnded + underWay)
            return fail(QStringLiteral("%1 attempts began, %2 ended, %3 under way")
                            .arg(m_processDials)
                            .arg(m_processEnded)
                            .arg(underWay));
        const CallStatistics &statistics = m_core->statistics;
        const auto counted = statistics.total(1, CallStatistics::Event::DialAttempt)
                             + statistics.total(2, CallStatistics::Event::DialAttempt);
        if (counted != quint64(m_processDials))
            fail(QStringLiteral("%1 attempts counted, %2 began").arg(counted).arg(m_processDials));
    }

    // Calls wait in the overflow only while every memory that could take them is full. Right
    // after check(), which read the files.
    void checkOverflow()
    {
        const std::vector<DiskCall> &disk = m_disk;
        int counts[3] = {0, 0, 0};
        for (const DiskCall &c : disk)
            ++counts[c.part];
        const LineAvailability lines = m_core->dialOut.lines();
        const bool room1 = counts[1] < CallMemory::kSlots && lines.line1Configured;
        const bool room2 = counts[2] < CallMemory::kSlots && lines.line2Configured;
        if (counts[0] > 0 && (room1 || room2))
            fail(QStringLiteral("%1 calls wait in the overflow with free slots (%2, %3)")
                     .arg(counts[0])
                     .arg(counts[1])
                     .arg(counts[2]));
        // A line 1 without its controller hands its calls to line 2 while that has room: the
        // core sees the loss at its next tick at the latest.
        constexpr int kNoticeSeconds = 2;
        const bool lineOneDown =
            !m_capi.missing.isEmpty()
            || (m_lineOneGone && m_lineOneGone->secsTo(m_clock.current) > kNoticeSeconds);
        if (lineOneDown && m_lineTwo && counts[1] > 0 && counts[2] < CallMemory::kSlots)
            fail(QStringLiteral("%1 calls wait for line 1 without a controller, line 2 has room")
                     .arg(counts[1]));
    }

    // A call on a working line has its first attempt within one round of its memory, and a
    // working line never stands idle beyond the pause of a lone call while calls wait for it.
    void checkTimeBounds()
    {
        const std::array<bool, 2> working = {
            m_capi.present && !m_capi.silent && m_capi.missing.isEmpty(), m_lineTwo};
        const std::array<double, 2> tickSeconds = {1.0, 1.5};
        // Re-registration after a loss takes up to a minute.
        constexpr int kRegistrationSeconds = 61;
        const std::array<QDateTime, 2> workingFrom = {
            m_lineWorkingSince.at(0).addSecs(kRegistrationSeconds), m_lineWorkingSince.at(1)};
        std::array<int, 2> waiting = {0, 0};
        for (const auto &[id, t] : m_calls) {
            if (t.part == 0 || t.answerSeen)
                continue;
            const auto line = std::size_t(t.part - 1);
            if (!working.at(line))
                continue;
            ++waiting.at(line);
            if (t.attempts != 0)
                continue;
            const QDateTime since = std::max(t.waitingSince, workingFrom.at(line));
            const auto bound =
                qint64((CallMemory::kSlots + 1) * kAttemptTicks * tickSeconds.at(line));
            if (since.secsTo(m_clock.current) > bound)
                return fail(QStringLiteral("room %1 waits on working line %2 for %3 s for its "
                                           "first attempt (at most %4 s)")
                                .arg(t.room)
                                .arg(t.part)
                                .arg(since.secsTo(m_clock.current))
                                .arg(bound));
        }
        for (std::size_t line = 0; line < 2; ++line) {
            const RepeatingDialer &dialer =
                line == 0 ? m_core->dialOut.line1() : m_core->dialOut.line2();
            if (!working.at(line) || waiting.at(line) == 0 || dialer.currentCall() != 0
                || m_clock.current < workingFrom.at(line)) {
                m_idleSince.at(line) = m_clock.current;
                continue;
            }
            const auto bound = qint64(2 * kAttemptTicks * tickSeconds.at(line));
            if (m_idleSince.at(line).secsTo(m_clock.current) > bound)
                return fail(QStringLiteral("working line %1 stands idle for %2 s while %3 calls "
                                           "wait for it")
                                .arg(line + 1)
                                .arg(m_idleSince.at(line).secsTo(m_clock.current))
                                .arg(waiting.at(line)));
        }
        for (const auto &[id, t] : m_calls) {
            if (t.answerSeen && t.answerSeen->secsTo(m_clock.current) > kAttemptTicks * 2)
                return fail(QStringLiteral("room %1 was answered %2 s ago and still waits")
                                .arg(t.room)
                                .arg(t.answerSeen->secsTo(m_clock.current)));
        }
    }

    // The calls on disk. Nothing but the ledger writes the call files, and it writes them
    // whenever its calls change: the files are read again only when the ledger's calls (its
    // two memories and the overflow, as the process holds them) are not what they were at the
    // last reading. What the disk then holds is checked against the promises, not the
    // ledger's view.
    const std::vector<DiskCall> &disk()
    {
        std::vector<DiskCall> held;
        if (m_core) {
            const CallLedger &ledger = m_core->ledger;
            for (int line = 1; line <= 2; ++line) {
                const CallMemory &memory = ledger.memory(line);
                for (int slot = 0; slot < CallMemory::kSlots; ++slot)
                    held.push_back({memory.Rufspeicher(slot), memory.Rufwiederholung(slot),
                        memory.callId(slot), line});
            }
            for (const StoredCall &call : ledger.overflow())
                held.push_back({call.room, call.attempts, call.id, 0});
        }
        if (!m_diskRead || held != m_held) {
            m_diskRead = true;
            m_held = std::move(held);
            ++m_diskVersion;
            QString problem;
            m_disk = readCallFiles(m_dir.path(), &problem);
            if (!problem.isEmpty())
                fail(problem);
        }
        return m_disk;
    }

    void fail(const QString &what)
    {
        if (!m_failure.isEmpty())
            return;
        m_failure = QStringLiteral("at %1 s: %2").arg(m_halfSeconds / 2).arg(what);
        if (m_trace && m_core) {
            trace(QStringLiteral("record list, newest first:"));
            for (int row = 0; row < m_core->recordList.rowCount(); ++row)
                trace(QStringLiteral("  ") + m_core->recordList.text(row));
        }
    }
    // With TELVARIN_SIM_TRACE set, every event on stderr.
    void trace(const QString &text) const
    {
        if (m_trace)
            qInfo().noquote() << QStringLiteral("[%1 s] ").arg(double(m_halfSeconds) / 2) + text;
    }

    Choices &m_choices;
    QTemporaryDir m_dir {QFileInfo::exists(QStringLiteral("/dev/shm"))
                             ? QStringLiteral("/dev/shm/telvarin-ledger-XXXXXX")
                             : QDir::tempPath() + QStringLiteral("/telvarin-ledger-XXXXXX")};
    FakeSerialPort m_port;
    ControllerModel m_capi;
    DiallerModel m_starter;
    FakeSettingsStore m_store;
    // In UTC: local time would look the time zone up at every step.
    FakeClock m_clock {QDateTime(QDate(2026, 12, 11), QTime(21, 8, 13), Qt::UTC)};
    FakeSystemRestart m_restart;
    FakePrompts m_prompts;
    FakeLoginDialog m_loginDialog;
    FakeTrayIcon m_tray;
    std::unique_ptr<Core> m_core;
    std::vector<DiskCall> m_held; // the ledger's calls at the last reading of the files
    bool m_diskRead = false;
    quint64 m_diskVersion = 0;
    quint64 m_checkedVersion = 0;
    bool m_newAcknowledged = false;
    int m_processDials = 0; // attempts begun by the current process
    int m_processEnded = 0; // of them ended: counted unanswered, or their call settled
    std::vector<DiskCall> m_disk;

    const bool m_trace = qEnvironmentVariableIsSet("TELVARIN_SIM_TRACE");
    bool m_lineTwo = false;
    bool m_secondAck = true; // LL_Quittung: an ACK after each stored record
    bool m_quiet = false; // few calls, long waits
    int m_watchdogMinutes = 0;
    qint64 m_halfSeconds = 0;
    std::array<QDateTime, 2> m_lineWorkingSince;
    std::optional<QDateTime> m_lineOneGone; // since when the controller is away
    std::array<QDateTime, 2> m_idleSince; // since when each line dials nothing
    std::map<CallId, Tracked> m_calls;
    std::set<CallId> m_settledIds;
    std::map<CallId, int> m_dials; // attempts begun per call, across restarts
    std::map<CallId, quint64> m_lastDial; // when this process last dialled each call
    quint64 m_dialSequence = 0;
    std::set<QString> m_acknowledged; // rooms the nurse-call side may see stored
    int m_restarts = 0;
    int m_settled = 0;
    QString m_failure;
};

} // namespace sim
