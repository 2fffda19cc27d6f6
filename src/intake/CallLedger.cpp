/*
 * Keeps every waiting call in one of two call memories or the overflow queue, each mirrored by its
 * own CallFile. placeFor picks a place, store puts the call there and marks that part dirty, and
 * save writes the dirty parts. A part whose write fails stays dirty for the next save or flush.
 * Moves between parts go through copied, and load drops the duplicates this can leave, by identity
 * or room.
 */
#include "intake/CallLedger.h"

#include "common/Clock.h"
#include "common/TextValue.h"
#include "config/Settings.h"
#include "journal/RecordList.h"

#include <QDateTime>

#include <algorithm>
#include <tuple>

namespace {

// Line number 0 names the overflow wherever a line is taken: placeFor's result, store, rows,
// savePart and m_dirty.
constexpr int kOverflow = 0;

bool onlyDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
}

} // namespace

CallLedger::CallLedger(Services services, QObject *parent)
    : QObject(parent)
    , m_s(std::move(services))
    , m_file1(m_s.App_Pfad + QStringLiteral("/last_Calls.txt"))
    , m_file2(m_s.App_Pfad + QStringLiteral("/last_Calls2.txt"))
    , m_overflowFile(m_s.App_Pfad + QStringLiteral("/last_Calls_Ueberlauf.txt"))
{
}

CallId CallLedger::newId()
{
    // Identities grow across restarts too: they start from the clock in milliseconds, above
    // every identity found in the files.
    const auto fromClock =
        static_cast<CallId>(std::max<qint64>(0, m_s.clock.now().toMSecsSinceEpoch()));
    // Example: last id 1700000000500 and a clock reading 1700000000400 give 1700000000501, so a
    // clock set back never repeats an identity.
    m_lastId = std::max(m_lastId + 1, fromClock);
    return m_lastId;
}

bool CallLedger::acceptableNumber(const QString &number) const
{
    // The fault target passes in any form; every other number must be all digits and lie within
    // the configured room range, compared as numbers.
    if (number == m_s.settings.Stoer_Ziel)
        return true;
    if (!onlyDigits(number))
        return false;
    const double value = textValue(number);
    return value >= m_s.settings.Zimmernr_min && value <= m_s.settings.Zimmernr_max;
}

void CallLedger::reportDamaged(const CallFile &file, const QStringList &rows)
{
    for (const QString &row : rows)
        m_s.recordList.Analyse_Ausgabe(QStringLiteral("Rufspeicher-Datei beschädigt (")
                                           + file.path()
                                           + QStringLiteral(", Kopie .bad), ausgelassen: "),
            row);
}

void CallLedger::loadMemory(int line, const CallFile::NumberCheck &check)
{
    CallFile &file = line == 2 ? m_file2 : m_file1;
    QStringList damaged;
    const std::vector<StoredCall> stored = file.load(check, &damaged);
    reportDamaged(file, damaged);
    CallMemory &target = memory(line);
    // The rows keep their slots where the file has one per slot; every call read raises the
    // write position by one.
    int slot = 0;
    for (const StoredCall &row : stored) {
        const int rowSlot = slot++;
        if (row.room.isEmpty())
            continue;
        // Identities from the file raise m_lastId before the duplicate check, so newId stays above
        // them even for a copy that is dropped.
        m_lastId = std::max(m_lastId, row.id);
        if (known(row.id) || holds(row.room)) {
            // A copy left by a move that a kill cut short, or a room written twice: the call
            // is loaded already.
            markChanged(line);
        } else if (rowSlot >= CallMemory::kSlots) {
            // More rows than slots (a file edited by hand): those calls wait in the overflow.
            m_overflow.push_back(row);
            markChanged(line);
            markChanged(kOverflow);
        } else {
            target.setRufzeiger(static_cast<qint16>(rowSlot - 1));
            target.Ruf_speichern(row.room, row.id, row.attempts);
        }
    }
    // After loading, the write position is set one below the count of occupied slots; three calls
    // loaded give 2.
    target.setRufzeiger(static_cast<qint16>(target.occupiedSlots() - 1));
    // Damaged rows mark the memory for rewriting, so the file saved at the end of load no longer
    // has them while the .bad copy does.
    if (!damaged.isEmpty())
        markChanged(line);
}

void CallLedger::load()
{
    // Both memories load before the overflow, so a call found in a memory file and in the overflow
    // file stays in the memory.
    const auto check = [this](const QString &number) { return acceptableNumber(number); };
    loadMemory(1, check);
    loadMemory(2, check);
    QStringList damaged;
    for (const StoredCall &row : m_overflowFile.load(check, &damaged)) {
        if (known(row.id) || holds(row.room)) {
            markChanged(kOverflow);
        } else if (!row.room.isEmpty()) {
            m_overflow.push_back(row);
            m_lastId = std::max(m_lastId, row.id);
        }
    }
    reportDamaged(m_overflowFile, damaged);
    // Calls from files written before calls had identities get theirs now.
    for (int line = 1; line <= 2; ++line) {
        CallMemory &m = memory(line);
        for (int slot = 0; slot < CallMemory::kSlots; ++slot) {
            // Each such call is freed and stored again with a fresh identity and its counter, the
            // write position first set one before its slot and then restored.
            if (!m.Rufspeicher(slot).isEmpty() && m.callId(slot) == 0) {
                const QString room = m.Rufspeicher(slot);
                const qint16 attempts = m.Rufwiederholung(slot);
                const qint16 position = m.Rufzeiger();
                m.freeSlot(slot);
                m.setRufzeiger(static_cast<qint16>(slot - 1));
                m.Ruf_speichern(room, newId(), attempts);
                m.setRufzeiger(position);
                markChanged(line);
            }
        }
    }
    for (StoredCall &row : m_overflow) {
        if (row.id == 0) {
            row.id = newId();
            markChanged(kOverflow);
        }
    }
    if (!damaged.isEmpty())
        markChanged(kOverflow);
    save();
    emit overflowChanged(static_cast<int>(m_overflow.size()));
}

int CallLedger::placeFor(int preferred, const LineAvailability &lines) const
{
    // Lines are 1 and 2, so 3 - preferred is the other one: preferred 2 gives 1. The preferred
    // memory is used whenever it has room, configured or not.
    const int other = 3 - preferred;
    const bool otherConfigured = other == 2 ? lines.line2Configured : lines.line1Configured;
    if (!memory(preferred).full())
        return preferred;
    if (otherConfigured && !memory(other).full())
        return other;
    return kOverflow;
}

CallLedger::Admitted CallLedger::store(
    int line, const QString &room, CallId id, qint16 attempts, bool front)
{
    if (line == kOverflow) {
        const StoredCall call {room, attempts, id};
        front ? m_overflow.push_front(call) : m_overflow.push_back(call);
        // The red "Rufspeicher voll" line is written once until the queue empties;
        // moveFirstOverflowCall clears m_fullReported then.
        if (!m_fullReported) {
            m_s.recordList.addLine(
                QStringLiteral("Rufspeicher voll"), RecordList::Colour::Red, RecordList::Trim::Yes);
            m_fullReported = true;
        }
        emit overflowChanged(static_cast<int>(m_overflow.size()));
    } else {
        memory(line).Ruf_speichern(room, id, attempts);
    }
    markChanged(line);
    return {id, line};
}

CallLedger::Admitted CallLedger::admit(
    const QString &room, const LineAvailability &lines, Saving saving)
{
    const bool toLineTwo = lines.line2Configured && (lines.ringing1 != 0 || !lines.line1Usable);
    return admitTo(toLineTwo ? 2 : 1, room, lines, saving);
}

CallLedger::Admitted CallLedger::admitTo(
    int line, const QString &room, const LineAvailability &lines, Saving saving)
{
    // Overflow calls were there first: a new call queues behind them.
    const int place = m_overflow.empty() ? placeFor(line, lines) : kOverflow;
    const Admitted admitted = store(place, room, newId(), 0, false);
    // With ByFlush the call is only marked; its file is written by the next flush() or any later
    // save.
    if (saving == Saving::Now)
        save();
    return admitted;
}

CallLedger::Admitted CallLedger::placeFaultTarget(
    int line, const QString &target, const LineAvailability &lines)
{
    const CallId id = newId();
    m_faultTargets.insert(id);
    // Unlike admitTo, a fault target does not queue behind overflow calls; it reaches the
    // overflow's front only when placeFor finds no memory.
    const Admitted placed = store(placeFor(line, lines), target, id, 0, true);
    save();
    return placed;
}

bool CallLedger::holds(const QString &room) const
{
    // Rooms compare through textValue, not as strings, so two spellings with equal value count as
    // one room.
    const double value = textValue(room);
    for (int line = 1; line <= 2; ++line) {
        for (int slot = 0; slot < CallMemory::kSlots; ++slot) {
            const QString &waiting = memory(line).Rufspeicher(slot);
            if (!waiting.isEmpty() && textValue(waiting) == value)
                return true;
        }
    }
    return std::any_of(m_overflow.cbegin(), m_overflow.cend(),
        [value](const StoredCall &call) { return textValue(call.room) == value; });
}

bool CallLedger::faultTargetWaits() const
{
    for (int line = 1; line <= 2; ++line) {
        const CallMemory &m = memory(line);
        for (int slot = 0; slot < CallMemory::kSlots; ++slot) {
            if (!m.Rufspeicher(slot).isEmpty() && isFaultTarget(m.callId(slot)))
                return true;
        }
    }
    return std::any_of(m_overflow.cbegin(), m_overflow.cend(),
        [this](const StoredCall &call) { return isFaultTarget(call.id); });
}

std::optional<int> CallLedger::nextToDial(int line) const
{
    const CallMemory &m = memory(line);
    std::optional<int> chosen;
    // A fault report goes first once; unanswered, it takes its turn as any call.
    const auto firstFault = [&](int slot) {
        return isFaultTarget(m.callId(slot)) && m.Rufwiederholung(slot) == 0;
    };
    // Then the calls this run has not dialled yet, fewest attempts (from before a restart)
    // first; then the rest in turn, the one dialled longest ago first. So a new call gets its
    // first attempt at once but no run of further ones ahead of the calls that waited.
    const auto rank = [&](int slot) {
        const CallId id = m.callId(slot);
        const auto dialled = m_lastAttempt.find(id);
        const bool inTurn = dialled != m_lastAttempt.end();
        // Tuples compare member by member and false sorts before true. So unattempted fault
        // targets come first, then calls not dialled this run by attempt count, then dialled ones
        // by oldest turn, with the identity breaking ties. Example: A undialled with 3 attempts
        // ranks before B dialled at turn 5, and B before C dialled at turn 9.
        return std::tuple {!firstFault(slot), inTurn,
            inTurn ? dialled->second : quint64(m.Rufwiederholung(slot)), id};
    };
    const auto before = [&](int slot, int other) { return rank(slot) < rank(other); };
    for (int slot = 0; slot < CallMemory::kSlots; ++slot) {
        if (!m.Rufspeicher(slot).isEmpty() && (!chosen || before(slot, *chosen)))
            chosen = slot;
    }
    return chosen;
}

bool CallLedger::known(CallId id) const
{
    // Identity 0 is never known, so rows from files without identities are matched by room alone.
    return id != 0
           && (find(id)
               || std::any_of(m_overflow.cbegin(), m_overflow.cend(),
                   [id](const StoredCall &call) { return call.id == id; }));
}

std::optional<CallLedger::Place> CallLedger::find(CallId id) const
{
    for (int line = 1; line <= 2; ++line) {
        if (const auto slot = memory(line).slotOf(id))
            return Place {line, *slot};
    }
    return std::nullopt;
}

void CallLedger::dialling(CallId id)
{
    // Turns count 1, 2, 3 through this run only; the map is not saved, so after a restart the
    // order falls back to attempt counters.
    m_lastAttempt[id] = ++m_attempts;
}

void CallLedger::countAttempt(CallId id)
{
    if (const auto place = find(id)) {
        CallMemory &m = memory(place->line);
        m.setRufwiederholung(place->slot, static_cast<qint16>(m.Rufwiederholung(place->slot) + 1));
        markChanged(place->line);
        save();
    }
}

void CallLedger::settle(CallId id)
{
    // The fault mark and turn go even when no memory holds the id. The save also writes any part
    // left dirty earlier.
    m_faultTargets.erase(id);
    m_lastAttempt.erase(id);
    if (const auto place = find(id)) {
        memory(place->line).freeSlot(place->slot);
        markChanged(place->line);
        // The call that waits longest in the overflow takes the slot at once.
        if (!m_overflow.empty())
            moveFirstOverflowCall(place->line);
    }
    save();
}

void CallLedger::clear(int line)
{
    CallMemory &m = memory(line);
    for (int slot = 0; slot < CallMemory::kSlots; ++slot) {
        m_faultTargets.erase(m.callId(slot));
        m_lastAttempt.erase(m.callId(slot));
    }
    m.clearSlots();
    markChanged(line);
    save();
}

void CallLedger::rebalance(const LineAvailability &lines)
{
    if (!lines.line1Usable && lines.line2Configured) {
        CallMemory &from = memory(1);
        for (int slot = 0; slot < CallMemory::kSlots && !memory(2).full(); ++slot) {
            const CallId id = from.callId(slot);
            if (from.Rufspeicher(slot).isEmpty() || id == lines.ringing1)
                continue;
            if (!copied({from.Rufspeicher(slot), from.Rufwiederholung(slot), id}, 2))
                break;
            from.freeSlot(slot);
            markChanged(1);
        }
    }
    const int preferred = lines.line1Usable || !lines.line2Configured ? 1 : 2;
    while (!m_overflow.empty()) {
        const int place = placeFor(preferred, lines);
        if (place == kOverflow)
            break;
        // A failed move leaves the call at the queue's front and ends the loop; the rest wait for
        // a later rebalance or settle.
        if (!moveFirstOverflowCall(place))
            break;
    }
    save();
}

bool CallLedger::moveFirstOverflowCall(int line)
{
    if (!copied(m_overflow.front(), line))
        return false;
    m_overflow.pop_front();
    // The overflow file is only marked; until the caller's save writes it, the call is in both
    // files, which load resolves.
    markChanged(kOverflow);
    if (m_overflow.empty())
        m_fullReported = false;
    emit overflowChanged(static_cast<int>(m_overflow.size()));
    return true;
}

std::vector<StoredCall> CallLedger::rows(int line) const
{
    std::vector<StoredCall> result;
    // The overflow gives its queue in order; a memory gives one row per slot, empty ones included,
    // so slot positions survive a reload.
    if (line == kOverflow)
        return {m_overflow.cbegin(), m_overflow.cend()};
    const CallMemory &m = memory(line);
    for (int slot = 0; slot < CallMemory::kSlots; ++slot)
        result.push_back({m.Rufspeicher(slot), m.Rufwiederholung(slot), m.callId(slot)});
    return result;
}

bool CallLedger::copied(const StoredCall &call, int line)
{
    CallMemory &target = memory(line);
    const qint16 position = target.Rufzeiger();
    const std::optional<int> slot = target.Ruf_speichern(call.room, call.id, call.attempts);
    if (slot && savePart(line))
        return true;
    if (slot)
        target.freeSlot(*slot);
    target.setRufzeiger(position);
    return false;
}

bool CallLedger::savePart(int part)
{
    const CallFile &file = part == 1 ? m_file1 : part == 2 ? m_file2 : m_overflowFile;
    // Success clears the part's dirty mark, so save skips it until the next change.
    if (file.save(rows(part))) {
        m_dirty.erase(part);
        return true;
    }
    // Tried again at the next change or flush.
    m_dirty.insert(part);
    m_s.recordList.Analyse_Ausgabe(QStringLiteral("Rufspeicher nicht gespeichert: "), file.path());
    return false;
}

bool CallLedger::save()
{
    bool saved = true;
    // Iterates a copy because savePart erases from m_dirty; every dirty part is tried even after a
    // failure, since savePart is called before the &&.
    for (const int part : std::set<int>(m_dirty))
        saved = savePart(part) && saved;
    return saved;
}
