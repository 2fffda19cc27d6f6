#include "dialout/RepeatingDialer.h"

#include "common/TextValue.h"
#include "config/Settings.h"
#include "dialout/DialOutRecords.h"
#include "intake/DuplicateWindow.h"
#include "journal/CallStatistics.h"
#include "journal/RecordList.h"
#include "supervision/WatchdogCounter.h"

#include <utility>

namespace {

// A ringing call is abandoned when its tick count passes this.
constexpr qint16 kRingTicks = 45;
// Idle ticks counted before a lone unanswered call is dialled again, when this is passed.
constexpr qint16 kPauseTicks = 45;
// Beyond this many unanswered attempts a line fault is suspected.
constexpr qint16 kFaultAttempts = 18;
// At this many unanswered attempts a call is given up at its next hang-up.
constexpr qint16 kGiveUpAttempts = 30;
// Watchdog counter steps: per tick while a line fault is suspected, per unanswered end.
constexpr int kFaultTickPenalty = 2;
constexpr int kUnansweredPenalty = 3;
// Outcomes of an attempt (abgenommen), as the protocol file records them.
constexpr qint16 kNotTaken = 0;
constexpr qint16 kTaken = 1;
constexpr qint16 kEndedOtherwise = 2;

} // namespace

RepeatingDialer::RepeatingDialer(Services services)
    : m_s(std::move(services))
{
    m_s.transport.setEvents({[this](CallId call) { answered(call); },
        [this](CallId call, const LineTransport::Outcome &outcome) { ended(call, outcome); }});
}

const QString &RepeatingDialer::aktiver_Ruf() const
{
    static const QString idle;
    return m_attempt ? m_attempt->room : idle;
}

std::optional<int> RepeatingDialer::sp_add_to_call() const
{
    const auto place = m_s.ledger.find(m_attempt ? m_attempt->call : m_lastCall);
    if (place && place->line == m_s.line)
        return place->slot;
    return std::nullopt;
}

qint16 RepeatingDialer::lastAttempts() const
{
    const auto place = m_s.ledger.find(m_lastCall);
    return place ? m_s.ledger.memory(place->line).Rufwiederholung(place->slot) : qint16(0);
}

void RepeatingDialer::tick()
{
    m_s.transport.tick();
    m_s.ledger.rebalance(m_s.lines());
    if (m_Modemfehler && lastAttempts() > kFaultAttempts)
        m_s.watchdog.add(kFaultTickPenalty);
    // The pause runs while calls wait, whatever became of the call dialled last (settled, or
    // never dialled by this process).
    if (idle() && m_s.ledger.nextToDial(m_s.line))
        ++m_warten;
    // A line that could not dial and can again ends the pause: its calls have waited enough.
    const bool usable = m_s.transport.usable();
    if (usable && !m_usable)
        m_warten = kPauseTicks + 1;
    m_usable = usable;
    if (idle() && nextIsDue()) {
        call_now();
        m_warten = 0;
    }
    if (m_attempt && ++m_attempt->ticks > kRingTicks)
        ringTimeOut();
    if (lastAttempts() > kFaultAttempts)
        m_Modemfehler = true;
    if (faultReportDue())
        reportFault();
}

bool RepeatingDialer::nextIsDue() const
{
    const auto slot = m_s.ledger.nextToDial(m_s.line);
    if (!slot || !m_s.transport.usable())
        return false;
    const CallMemory &memory = m_s.ledger.memory(m_s.line);
    // A call not yet dialled (a fault report among them) goes at once.
    return memory.Rufwiederholung(*slot) == 0 || m_naechsterRuf || m_warten > kPauseTicks;
}

void RepeatingDialer::call_now()
{
    if (!idle() || !m_s.transport.usable())
        return;
    const CallMemory &memory = m_s.ledger.memory(m_s.line);
    m_anzahl_Rufe = static_cast<qint16>(memory.occupiedSlots());
    if (const auto slot = m_s.ledger.nextToDial(m_s.line))
        modem_call(*slot);
}

void RepeatingDialer::modem_call(int slot)
{
    const CallMemory &memory = m_s.ledger.memory(m_s.line);
    m_attempt = Attempt {memory.callId(slot), memory.Rufspeicher(slot)};
    m_lastCall = m_attempt->call;
    m_s.ledger.dialling(m_lastCall);
    m_s.statistics.count(m_s.line, CallStatistics::Event::DialAttempt);
    m_s.transport.dial(m_attempt->call, m_attempt->room);
}

void RepeatingDialer::answered(CallId call)
{
    if (m_attempt && m_attempt->call == call)
        m_attempt->answered = true;
}

void RepeatingDialer::ended(CallId call, const LineTransport::Outcome &outcome)
{
    if (!m_attempt || m_attempt->call != call)
        return;
    m_s.trace.ausgabe(QStringLiteral("Ruf  ") + m_attempt->room
                      + QStringLiteral("   Verbindung wurde beendet: ") + outcome.reason);
    if (outcome.taken) {
        m_s.watchdog.reset();
        m_Modemfehler = false;
        settle(kTaken);
    } else {
        m_s.watchdog.add(kUnansweredPenalty);
        settle(kEndedOtherwise);
    }
}

void RepeatingDialer::ringTimeOut()
{
    const bool answeredCall = m_attempt->answered;
    m_s.trace.ausgabe(QStringLiteral("Ruf  ") + m_attempt->room
                      + QStringLiteral("  Timeout - Ruf beendet ")
                      + QString::number(m_attempt->ticks) + QStringLiteral("    ")
                      + QString::number(lastAttempts()));
    // A handset that answered and stays on the line has taken the call: the ring time ends the
    // connection, not the call.
    if (answeredCall) {
        m_s.watchdog.reset();
        m_Modemfehler = false;
        settle(kTaken);
        return;
    }
    m_Modemfehler = true;
    settle(kNotTaken);
}

void RepeatingDialer::modem_auflegen()
{
    if (m_attempt)
        settle(kNotTaken);
}

void RepeatingDialer::settle(qint16 abgenommen)
{
    const Attempt attempt = *std::exchange(m_attempt, std::nullopt);
    m_s.trace.ausgabe(m_s.transport.hangUpText());
    m_s.transport.hangUp();
    CallLedger &ledger = m_s.ledger;
    const auto place = ledger.find(attempt.call);
    const qint16 count = place ? ledger.memory(place->line).Rufwiederholung(place->slot) : 0;
    const bool taken = abgenommen == kTaken && count < kGiveUpAttempts;
    if (place && (count >= kGiveUpAttempts || abgenommen == kTaken)) {
        const QString outcome =
            taken ? QStringLiteral("Ruf wurde angenommen (Speicher %1)").arg(m_s.line)
                  : QStringLiteral("Ruf 30 x wiederholt");
        m_s.statistics.count(
            m_s.line, taken ? CallStatistics::Event::Taken : CallStatistics::Event::GivenUp);
        m_s.trace.protokol_save(attempt.room, outcome, abgenommen);
        ledger.settle(attempt.call);
    }
    m_s.duplicates.callEnded(attempt.room, taken);
    m_warten = 0;
    if (abgenommen != kTaken) {
        ledger.countAttempt(attempt.call);
        m_s.trace.protokol_save(attempt.room, QStringLiteral("keine Wahlverbindung"), abgenommen);
    }
    m_naechsterRuf = m_anzahl_Rufe >= 2;
}

bool RepeatingDialer::faultReportDue() const
{
    const Settings &settings = m_s.settings;
    return settings.Watchdog_Minuten != 0
           && settings.Watchdog_Minuten == m_s.watchdog.Watchdog_Zaehler() + 1 && !m_stoerung
           && textValue(settings.Stoer_Ziel) != 0;
}

void RepeatingDialer::reportFault()
{
    m_stoerung = true;
    // A line that cannot dial reports over the other one.
    const LineAvailability lines = m_s.lines();
    const bool otherLine = m_s.line == 1 && !lines.line1Usable && lines.line2Configured;
    const int line = otherLine ? 2 : m_s.line;
    // Both lines watch the same counter: the other line's report of this fault may wait
    // already, and the handset is rung once.
    if (m_s.ledger.faultTargetWaits())
        return;
    m_s.statistics.count(m_s.line, CallStatistics::Event::FaultReport);
    m_s.ledger.placeFaultTarget(line, m_s.settings.Stoer_Ziel, lines);
    m_s.trace.addLine(
        QStringLiteral("Störung wird aufs Dect Handy gemeldet"), RecordList::Colour::Red, 0);
    call_now();
}
