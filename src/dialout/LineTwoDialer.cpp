/*
 * Rings the handsets for call memory 2 through the external program l2, started once per attempt,
 * and learns each call's end from disconnect.dat. tick() reads the end marker, counts the
 * repetition pause, picks and dials the next call through call_now and modem_call, times out a
 * long ring, and reports a suspected fault. Every end of an attempt (taken, not taken, time-out)
 * passes through modem_auflegen, which settles slot m_sp_add_to_call2 and makes the line idle
 * again. LineTwoMarkers must prepare the marker files before each start of l2, so an old
 * disconnect.dat does not end the new call.
 */
#include "dialout/LineTwoDialer.h"

#include "common/CommaList.h"
#include "common/Files.h"
#include "common/TextValue.h"
#include "config/Settings.h"
#include "dialout/DialOutRecords.h"
#include "intake/CallMemory.h"
#include "journal/CallStatistics.h"
#include "journal/RecordList.h"
#include "platform/ProgramStarter.h"
#include "supervision/WatchdogCounter.h"

#include <QFile>

#include <utility>

namespace {

// Outcomes of a call (abgenommen), as the protocol file records them.
constexpr qint16 kNotTaken = 0;
constexpr qint16 kTaken = 1;
constexpr qint16 kEndedOtherwise = 2;
constexpr int kLine = 2;

constexpr int kRingTicks = 45; // an attempt ends by time-out when it rings longer
constexpr int kPauseTicks = 45; // idle ticks before an unanswered call is dialled again
constexpr int kFaultAttempts = 18; // more unanswered attempts than this suggest a line fault
constexpr qint16 kGiveUpAttempts = 30;

constexpr QLatin1String kTakenReason("Normal call clearing");
// A disconnect.dat still without its line end is read again on the next ticks; after these
// many it is taken as it stands.
constexpr int kUnfinishedMarkerTicks = 3;

} // namespace

LineTwoMarkers::LineTwoMarkers(const QString &App_Pfad)
    : m_disconnect(App_Pfad + QStringLiteral("/disconnect.dat"))
    , m_ok(App_Pfad + QStringLiteral("/L2_ok.dat"))
{
}

bool LineTwoMarkers::prepareAttempt() const
{
    QFile::remove(m_disconnect);
    // L2_ok.dat is replaced by one text value "!" and a line end.
    replaceFile(m_ok, CommaListWriter().text(QStringLiteral("!")).endLine().content());
    // A disconnect.dat that survived removal makes the attempt's marker stale.
    return !QFile::exists(m_disconnect);
}

std::optional<LineTwoMarkers::EndMarker> LineTwoMarkers::endMarker() const
{
    if (!QFile::exists(m_disconnect))
        return std::nullopt;
    const QByteArray content = readWholeFile(m_disconnect).value_or(QByteArray());
    // An unreadable file gives empty content: an empty reason, not complete.
    return EndMarker {reasonOf(content), content.endsWith('\n')};
}

QString LineTwoMarkers::reasonOf(const QByteArray &content)
{
    QString reason;
    CommaListReader(content).readText(reason);
    return reason;
}

LineTwoDialer::LineTwoDialer(Services services)
    : m_s(std::move(services))
    , m_markers(m_s.App_Pfad)
{
}

void LineTwoDialer::start()
{
    m_s.memoryFile.last_calls_load();
}

qint16 LineTwoDialer::attempts() const
{
    return m_s.memory2.Rufwiederholung(m_sp_add_to_call2);
}

void LineTwoDialer::tick()
{
    // A stale marker is never read, so such an attempt can only end by time-out.
    if (!idle() && !m_staleMarker) {
        const auto marker = m_markers.endMarker();
        // A complete marker ends the call at once; an unfinished one is taken as it stands at the
        // fourth tick it is found unfinished, because only then does the count (1, 2, 3, 4) pass
        // 3.
        if (marker && (marker->complete || ++m_unfinishedMarkerTicks > kUnfinishedMarkerTicks))
            endOfCall(marker->reason);
    }
    // While a fault is suspected and the slot has more than 18 attempts, the watchdog counter
    // rises by 2 each tick.
    if (m_Modemfehler && attempts() > kFaultAttempts)
        m_s.watchdog.add(2);
    if (attempts() != 0 && idle())
        ++m_warten;
    // An idle line dials when the slot has no attempts yet, after 46 idle ticks of pause, right
    // after a hang-up with two or more calls waiting, or when a fault target waits.
    if (idle()
        && (attempts() == 0 || m_warten > kPauseTicks || m_naechterRuf || waitingFaultTarget())) {
        call_now();
        m_warten = 0;
    }
    // Rufdauer2 starts at 1 in call_now, so the 45th tick raises it to 46 and ends the attempt.
    if (m_Rufdauer2 > 0 && ++m_Rufdauer2 > kRingTicks)
        ringTimeOut();
    if (attempts() > kFaultAttempts)
        m_Modemfehler = true;
    if (faultReportDue())
        reportFault();
}

void LineTwoDialer::endOfCall(const QString &reason)
{
    m_s.trace.ausgabe(QStringLiteral("Ruf  ") + m_aktiver_Ruf2
                      + QStringLiteral("   Verbindung wurde beendet: ") + reason);
    // Only this exact reason counts as taken; any other text, an empty one included, counts as
    // unanswered.
    if (reason == kTakenReason) {
        m_abgenommen = kTaken;
        m_s.watchdog.reset();
        m_Modemfehler = false;
    } else {
        m_abgenommen = kEndedOtherwise;
        m_s.watchdog.add(3);
    }
    modem_auflegen();
}

void LineTwoDialer::ringTimeOut()
{
    m_s.trace.ausgabe(QStringLiteral("Ruf  ") + m_aktiver_Ruf2
                      + QStringLiteral("  Timeout - Ruf beendet ") + QString::number(m_Rufdauer2)
                      + QStringLiteral("    ") + QString::number(attempts()));
    m_Rufdauer2 = 0;
    // A time-out marks a suspected line fault, cleared only by a taken call.
    m_Modemfehler = true;
    m_abgenommen = kNotTaken;
    modem_auflegen();
}

bool LineTwoDialer::faultReportDue() const
{
    const Settings &settings = m_s.settings;
    // The report is due one step before the watchdog counter reaches Watchdog_Minuten; m_stoerung,
    // never cleared here, allows one report, and a Stoer_Ziel whose value is 0 disables it.
    return settings.Watchdog_Minuten != 0
           && settings.Watchdog_Minuten == m_s.watchdog.Watchdog_Zaehler() + 1 && !m_stoerung
           && textValue(settings.Stoer_Ziel) != 0.0;
}

void LineTwoDialer::reportFault()
{
    m_stoerung = true;
    m_s.statistics.count(kLine, CallStatistics::Event::FaultReport);
    CallMemory &memory = m_s.memory2;
    const bool ringing = !idle();
    memory.placeFaultTarget(
        m_s.settings.Stoer_Ziel, ringing ? std::optional<int>(m_sp_add_to_call2) : std::nullopt);
    m_s.trace.addLine(
        QStringLiteral("Störung wird aufs Dect Handy gemeldet"), RecordList::Colour::Red, 0);
    // A ringing call keeps its slot and its ring time; the fault target follows it.
    if (ringing)
        m_faultTarget = memory.Rufzeiger();
    else
        call_now();
}

std::optional<int> LineTwoDialer::waitingFaultTarget() const
{
    if (m_faultTarget && !m_s.memory2.Rufspeicher(*m_faultTarget).isEmpty())
        return m_faultTarget;
    return std::nullopt;
}

void LineTwoDialer::call_now()
{
    const CallMemory &memory = m_s.memory2;
    // Counted before the choice; modem_auflegen reads it to decide whether the next call goes at
    // once.
    m_anzahl_Rufe2 = static_cast<qint16>(memory.occupiedSlots());
    // With nothing waiting the choice stays one behind the write position.
    const std::optional<int> faultTarget = waitingFaultTarget();
    // The fault target is used up whether or not it still waited.
    m_faultTarget.reset();
    const std::optional<int> chosen = faultTarget ? faultTarget : memory.oldestWaiting();
    if (!chosen) {
        // With nothing chosen, nothing is dialled and the slot points one past the write position.
        m_sp_add_to_call2 = static_cast<qint16>(memory.Rufzeiger() + 1);
        return;
    }
    m_sp_add_to_call2 = static_cast<qint16>(*chosen);
    m_Rufdauer2 = 1;
    modem_call(memory.Rufspeicher(*chosen));
}

void LineTwoDialer::modem_call(const QString &Ziel)
{
    m_s.memoryFile.last_calls_save();
    // The memory is saved even while a call rings; the attempt is then skipped.
    if (!idle())
        return;
    m_aktiver_Ruf2 = m_s.memory2.Rufspeicher(m_sp_add_to_call2);
    m_s.statistics.count(kLine, CallStatistics::Event::DialAttempt);
    m_staleMarker = !m_markers.prepareAttempt();
    m_unfinishedMarkerTicks = 0;
    const QString number = m_s.settings.Wahl_Zusatz + Ziel;
    // Each entry is one argument of the program: the number can never become a command. A
    // dialler that does not start is not reported; the attempt then ends by time-out.
    m_s.starter.startDetached(m_s.App_Pfad + QStringLiteral("/l2"),
        {u'-' + QString::number(m_s.settings.MSN2), u'-' + number, QStringLiteral("-45")},
        m_s.App_Pfad);
    m_s.trace.addLine(QStringLiteral("Anruf begonnen :  ") + number, RecordList::Colour::Grey, 2);
}

void LineTwoDialer::modem_auflegen()
{
    CallMemory &memory = m_s.memory2;
    const qint16 s = m_sp_add_to_call2;
    m_s.trace.ausgabe(QStringLiteral("Auflegen"));
    const qint16 count = memory.Rufwiederholung(s);
    // A taken call, or one whose counter stands at 30 or more, leaves the memory.
    if (count >= kGiveUpAttempts || m_abgenommen == kTaken) {
        memory.setRufspeicher(s, QString());
        // A call taken at its 30th count is recorded as given up, not taken.
        const bool taken = count < kGiveUpAttempts;
        QString outcome = QStringLiteral("Ruf 30 x wiederholt");
        if (taken) {
            // Doppelt_Sperre is only lowered to 1, never raised.
            if (m_s.settings.Doppelt_Sperre > 1)
                m_s.settings.Doppelt_Sperre = 1;
            outcome = QStringLiteral("Ruf wurde angenommen (Speicher 2)");
        }
        m_s.statistics.count(
            kLine, taken ? CallStatistics::Event::Taken : CallStatistics::Event::GivenUp);
        m_s.trace.protokol_save(m_aktiver_Ruf2, outcome, m_abgenommen);
        memory.setRufwiederholung(s, 0);
    }
    // Clearing the active room is what makes the line idle again.
    m_s.letzter_Ruf = std::exchange(m_aktiver_Ruf2, QString());
    m_Rufdauer2 = 0;
    m_warten = 0;
    m_s.memoryFile.last_calls_save();
    if (m_abgenommen != kTaken) {
        // Every unanswered end adds one to the slot's counter and writes a "keine Wahlverbindung"
        // record.
        memory.setRufwiederholung(s, static_cast<qint16>(memory.Rufwiederholung(s) + 1));
        m_s.trace.protokol_save(
            m_s.letzter_Ruf, QStringLiteral("keine Wahlverbindung"), m_abgenommen);
        m_abgenommen = kNotTaken;
    }
    m_naechterRuf = false;
    if (m_anzahl_Rufe2 >= 2) {
        m_warten = 0;
        m_Rufdauer2 = 0;
        const qint16 position = memory.Rufzeiger();
        // Moves the write position back one, or from 0 to 2; for example 5 becomes 4 and 0 becomes
        // 2, and naechterRuf then dials the next call at the following tick without the pause.
        memory.setRufzeiger(static_cast<qint16>(position > 0 ? position - 1 : position + 2));
        m_naechterRuf = true;
    }
}
