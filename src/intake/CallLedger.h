#pragma once

#include "intake/CallFile.h"
#include "intake/CallMemory.h"

#include <QObject>

#include <deque>
#include <map>
#include <optional>
#include <set>

class Clock;
class RecordList;
struct Settings;

// What the dial-out lines can take at this moment; the dial-out tells it.
struct LineAvailability
{
    CallId ringing1 = 0; // the call line 1 rings now, 0 while it is idle
    bool line1Usable = true; // line 1's controller is there and registered
    bool line1Configured = true; // a controller is configured for line 1 at all
    bool line2Configured = false; // line 2 has its own number (MSN2)
};

// Every acknowledged call from its admission to its settlement: the two call memories, the
// overflow queue for calls that find both memories full, the identities, and their files. Each
// change is on disk before the call that caused it returns, so what the nurse-call side was told
// is stored survives a kill or a power cut. A call is only ever found by its identity; a full
// memory never loses a call, and no room waits twice.
class CallLedger : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        QString App_Pfad;
        CallMemory &memory1;
        CallMemory &memory2;
        RecordList &recordList;
        const Settings &settings;
        const Clock &clock;
    };

    explicit CallLedger(Services services, QObject *parent = nullptr);

    // Restores both memories and the overflow from their files; damaged rows are skipped with an
    // analysis line each, calls from older files get their identities.
    void load();

    CallMemory &memory(int line) { return line == 2 ? m_s.memory2 : m_s.memory1; }
    const CallMemory &memory(int line) const { return line == 2 ? m_s.memory2 : m_s.memory1; }

    // Where a call went: line 1 or 2 (its memory), or 0 for the overflow queue.
    struct Admitted
    {
        CallId id = 0;
        int line = 0;
    };
    // When a change reaches the disk: before the call returns, or with the next flush() (the
    // decoder dials a new call first and flushes before the record is acknowledged).
    enum class Saving { Now, ByFlush };
    // A new call from the nurse-call system: into memory 2 while line 1 rings or cannot be used
    // and line 2 is configured, else memory 1; a full memory passes it to the other one when
    // that line is configured, and with both full it waits in the overflow queue.
    Admitted admit(const QString &room, const LineAvailability &lines, Saving saving = Saving::Now);
    // A call entered by hand for the line's memory; passed on as admit() does when it is full.
    Admitted admitTo(
        int line, const QString &room, const LineAvailability &lines, Saving saving = Saving::Now);
    // The fault target, ahead of every waiting call: into the line's memory, else the other
    // configured line's, or the front of the overflow queue when both are full. Stored on disk before it returns.
    Admitted placeFaultTarget(int line, const QString &target, const LineAvailability &lines);

    // Some memory or the overflow holds a call for this room number (compared by value).
    bool holds(const QString &room) const;
    bool isFaultTarget(CallId id) const { return m_faultTargets.count(id) != 0; }
    // A fault report waits in a memory or in the overflow.
    bool faultTargetWaits() const;

    // The slot of the line's memory to dial next: a fault target not yet dialled first, then
    // a call this run has not dialled yet (fewest attempts, then the earliest admitted), then
    // the call whose last unanswered attempt lies furthest back; nothing when none waits.
    std::optional<int> nextToDial(int line) const;
    // The line whose memory holds the call, and its slot.
    struct Place
    {
        int line = 0;
        int slot = 0;
    };
    std::optional<Place> find(CallId id) const;

    // An attempt for the call begins: its turn comes round again after every other call's.
    void dialling(CallId id);
    // An unanswered attempt of the call: its counter one up.
    void countAttempt(CallId id);
    // The call is settled (taken or given up) and leaves its memory; an overflow call takes the
    // slot.
    void settle(CallId id);
    // The operator emptied the line's memory.
    void clear(int line);

    // Moves overflow calls into free slots, and while line 1 cannot be used and line 2 is
    // configured, memory 1's waiting calls to memory 2 (with their counters). Saved when it moved
    // anything.
    void rebalance(const LineAvailability &lines);

    const std::deque<StoredCall> &overflow() const { return m_overflow; }

    // Writes whatever is not on disk yet; true once every call is. A record whose call is not
    // on disk is not acknowledged.
    bool flush() { return save(); }

signals:
    void overflowChanged(int waiting);

private:
    CallId newId();
    // The memory a new call goes to, or 0 for the overflow.
    int placeFor(int preferred, const LineAvailability &lines) const;
    Admitted store(int line, const QString &room, CallId id, qint16 attempts, bool front);
    // The overflow's first call into a free slot of the line's memory; false when it could
    // not be stored there.
    bool moveFirstOverflowCall(int line);
    std::vector<StoredCall> rows(int line) const;
    // Loads one memory's file into it; the calls it holds.
    void loadMemory(int line, const CallFile::NumberCheck &check);
    bool acceptableNumber(const QString &number) const;
    void reportDamaged(const CallFile &file, const QStringList &rows);
    // Writes what changed since the last save; a failure is told as an analysis line and the
    // file is tried again at the next save. False while anything is not on disk.
    bool save();
    // Writes one memory's file (1, 2) or the overflow's (0) at once; false when that failed.
    bool savePart(int part);
    // A move's first half: the call is put into the line's memory and that file is written
    // before the caller takes the call from where it was, so a kill between the two writes
    // leaves it in both files (the load keeps one) and never in none. False, with the memory
    // as it was, when the memory is full or its file cannot be written.
    bool copied(const StoredCall &call, int line);
    // Some memory or the overflow holds a call with this identity.
    bool known(CallId id) const;
    void markChanged(int line) { m_dirty.insert(line); }

    Services m_s;
    CallFile m_file1;
    CallFile m_file2;
    CallFile m_overflowFile;
    std::deque<StoredCall> m_overflow;
    std::set<CallId> m_faultTargets;
    // The turn of each call's last attempt in this run, counted up by m_attempts.
    std::map<CallId, quint64> m_lastAttempt;
    quint64 m_attempts = 0;
    std::set<int> m_dirty; // 1, 2, and 0 for the overflow
    CallId m_lastId = 0;
    bool m_fullReported = false;
};
