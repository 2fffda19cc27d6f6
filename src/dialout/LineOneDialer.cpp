#include "dialout/LineOneDialer.h"

#include "common/TextValue.h"
#include "config/Settings.h"
#include "dialout/CapiInfoText.h"
#include "dialout/DialOutRecords.h"
#include "intake/CallMemory.h"
#include "journal/CallStatistics.h"
#include "journal/RecordList.h"
#include "supervision/WatchdogCounter.h"

#include <utility>

namespace {

// A ringing call is abandoned when its tick count passes this.
constexpr qint16 kRingTicks = 45;
// Idle ticks counted before an unanswered call is dialled again, when this is passed.
constexpr qint16 kPauseTicks = 45;
// Beyond this many unanswered attempts a line fault is suspected.
constexpr qint16 kFaultAttempts = 18;
// At this many unanswered attempts a call is given up at its next hang-up.
constexpr qint16 kGiveUpAttempts = 30;
// Watchdog counter steps: per tick while a line fault is suspected, per unanswered end.
constexpr int kFaultTickPenalty = 2;
constexpr int kUnansweredPenalty = 3;
constexpr qint16 kTaken = 1;
constexpr qint16 kEndedOtherwise = 2;
constexpr qint16 kNotTaken = 0;
constexpr int kLine = 1;

} // namespace

LineOneDialer::LineOneDialer(Services services)
    : m_services(services)
    , m_capi(services.capi,
          {[this](qint16 Reason) { endOfCall(Reason); }, [this] { controllerBack(); },
              [this](const QString &label, const QString &value) {
                  m_services.trace.Analyse_Ausgabe(label, value);
              }})
{
}

void LineOneDialer::start()
{
    m_capi.start();
    m_services.memoryFile.last_calls_load();
}

qint16 LineOneDialer::attempts() const
{
    return m_services.memory1.Rufwiederholung(m_sp_add_to_call);
}

void LineOneDialer::tick()
{
    m_capi.tick();
    // Once a fault is suspected and the slot has more than 18 attempts, the watchdog grows by 2 at
    // each tick.
    if (m_Modemfehler == 1 && attempts() > kFaultAttempts)
        m_services.watchdog.add(kFaultTickPenalty);
    if (attempts() != 0 && idle())
        ++m_warten;
    // Dialling is due when idle and the slot is fresh, the pause has passed (the 46th idle tick),
    // a next call is flagged or a fault target waits.
    if (idle()
        && (attempts() == 0 || m_warten > kPauseTicks || m_naechterRuf == 1
            || waitingFaultTarget())) {
        call_now();
        m_warten = 0;
    }
    // m_Rufdauer1 is 0 without a ring and 1 from dialling on; it reaches 46 on the 45th tick after
    // dialling, and the call then times out.
    if (m_Rufdauer1 > 0) {
        ++m_Rufdauer1;
        if (m_Rufdauer1 > kRingTicks)
            ringTimeOut();
    }
    if (attempts() > kFaultAttempts)
        m_Modemfehler = 1;
    if (faultReportDue())
        reportFault();
}

void LineOneDialer::ringTimeOut()
{
    m_services.trace.ausgabe(
        QStringLiteral("Ruf  ") + m_aktiver_Ruf1 + QStringLiteral("  Timeout - Ruf beendet ")
        + QString::number(m_Rufdauer1) + QStringLiteral("    ") + QString::number(attempts()));
    // The call is marked not taken and as a suspected fault; modem_auflegen() then counts the
    // attempt.
    m_Rufdauer1 = 0;
    m_Modemfehler = 1;
    m_abgenommen = kNotTaken;
    modem_auflegen();
}

bool LineOneDialer::faultReportDue() const
{
    const Settings &settings = m_services.settings;
    // Due when the watchdog counter is one short of Watchdog_Minuten (e.g. 9 of 10), no fault has
    // been reported yet and Stoer_Ziel reads as nonzero; a Watchdog_Minuten of 0 never reports.
    return settings.Watchdog_Minuten != 0
           && settings.Watchdog_Minuten == m_services.watchdog.Watchdog_Zaehler() + 1
           && m_stoerung == 0 && textValue(settings.Stoer_Ziel) != 0;
}

void LineOneDialer::reportFault()
{
    // Set first, so the report is made only once.
    m_stoerung = 1;
    m_services.statistics.count(kLine, CallStatistics::Event::FaultReport);
    CallMemory &memory = m_services.memory1;
    const bool ringing = !idle();
    memory.placeFaultTarget(m_services.settings.Stoer_Ziel,
        ringing ? std::optional<int>(m_sp_add_to_call) : std::nullopt);
    m_services.trace.addLine(
        QStringLiteral("Störung wird aufs Dect Handy gemeldet"), RecordList::Colour::Red, 0);
    // A ringing call keeps its slot and its ring time; the fault target follows it.
    if (ringing)
        m_faultTarget = memory.Rufzeiger();
    else
        call_now();
}

std::optional<int> LineOneDialer::waitingFaultTarget() const
{
    // A remembered target counts only while its slot still holds a number.
    if (m_faultTarget && !m_services.memory1.Rufspeicher(*m_faultTarget).isEmpty())
        return m_faultTarget;
    return std::nullopt;
}

void LineOneDialer::call_now()
{
    const CallMemory &memory = m_services.memory1;
    // Stored for modem_auflegen(), which steps the pointer back when two or more slots are
    // occupied.
    m_anzahl_Rufe = static_cast<qint16>(memory.occupiedSlots());
    // With nothing waiting the choice stays one behind the write position: slot 0 before the
    // first store, 10 (outside the ring, read as free) behind slot 9.
    const std::optional<int> faultTarget = waitingFaultTarget();
    // Cleared before the choice, so a fault target is dialled at most once from here.
    m_faultTarget.reset();
    const std::optional<int> chosen = faultTarget ? faultTarget : memory.oldestWaiting();
    if (!chosen) {
        m_sp_add_to_call = static_cast<qint16>(memory.Rufzeiger() + 1);
        return;
    }
    m_sp_add_to_call = static_cast<qint16>(*chosen);
    // Starts the ring count that tick() advances toward the time-out.
    m_Rufdauer1 = 1;
    modem_call(memory.Rufspeicher(*chosen));
}

void LineOneDialer::modem_call(const QString &Ziel)
{
    m_services.memoryFile.last_calls_save();
    // The message number advances even when a call is under way and nothing is dialled.
    m_capi.nextMessageNumber();
    if (!idle())
        return;
    // The active call is the chosen slot's number, read again from memory.
    m_aktiver_Ruf1 = m_services.memory1.Rufspeicher(m_sp_add_to_call);
    m_services.statistics.count(kLine, CallStatistics::Event::DialAttempt);
    dial(Ziel);
}

void LineOneDialer::dial(const QString &Ziel)
{
    const Settings &settings = m_services.settings;
    const QString number = toLegalNumber(settings.Wahl_Zusatz + Ziel);
    const QString msn = toLegalNumber(QString::number(settings.MSN1));
    // A number with nothing left to dial sends no request; the ring count set by call_now() then
    // runs out and ends the attempt by time-out.
    if (number.isEmpty())
        return;
    m_capi.sendConnectReq(number, msn);
    // The PLCI shown is read after the request was sent.
    m_services.trace.addLine(QStringLiteral("Anruf begonnen (") + callIds(m_capi.Capi_PLCI())
                                 + QStringLiteral("):  ") + settings.Wahl_Zusatz + Ziel,
        RecordList::Colour::Grey, 2);
}

void LineOneDialer::controllerBack()
{
    if (idle()) {
        // A call waiting for its repetition is dialled in this very tick.
        if (attempts() != 0)
            m_warten = kPauseTicks;
        return;
    }
    // The ringing attempt never reached a controller that is still there: it starts afresh.
    if (m_capi.callAwaitsController()) {
        m_capi.nextMessageNumber();
        m_Rufdauer1 = 1;
        dial(m_aktiver_Ruf1);
    }
}

QString LineOneDialer::callIds(qint32 plci) const
{
    return QString::number(m_capi.Capi_ApplID()) + QStringLiteral(", ") + QString::number(plci);
}

QString LineOneDialer::toLegalNumber(const QString &text)
{
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && text.at(first) == u' ')
        ++first;
    while (end > first && text.at(end - 1) == u' ')
        --end;
    QString number = text.mid(first, end - first);
    // Example: " +49 30 1234 " trims to "+49 30 1234", becomes "0049 30 1234" and leaves
    // "0049301234"; "+030" becomes "030". Text with no digit or '#' yields an empty number.
    if (number.startsWith(QStringLiteral("+0")))
        number.replace(0, 2, QStringLiteral("0"));
    else if (number.startsWith(u'+'))
        number.replace(0, 1, QStringLiteral("00"));

    QString dialable;
    for (const QChar c : std::as_const(number))
        if ((c >= u'0' && c <= u'9') || c == u'#')
            dialable += c;
    return dialable;
}

void LineOneDialer::endOfCall(qint16 Reason)
{
    const QString reasonText = Capi_Info_Text(Reason);
    m_services.trace.ausgabe(QStringLiteral("Ruf  ") + m_aktiver_Ruf1
                             + QStringLiteral("   Verbindung wurde beendet: ") + reasonText);
    // Only this reason counts as taken: it resets the watchdog and clears the fault suspicion. Any
    // other reason adds 3 to the watchdog.
    if (reasonText == QStringLiteral("Normal call clearing")) {
        m_abgenommen = kTaken;
        m_services.watchdog.reset();
        m_Modemfehler = 0;
    } else {
        m_abgenommen = kEndedOtherwise;
        m_services.watchdog.add(kUnansweredPenalty);
    }
    modem_auflegen();
}

void LineOneDialer::modem_auflegen()
{
    CallMemory &memory = m_services.memory1;
    const int s = m_sp_add_to_call;
    m_services.trace.ausgabe(QStringLiteral("Auflegen  - ") + callIds(m_capi.callPlci()));

    const qint16 count = memory.Rufwiederholung(s);
    // The count is read before this attempt's increment: a slot at 29 rises to 30 below and is
    // given up at its next hang-up.
    if (count >= kGiveUpAttempts || m_abgenommen == kTaken) {
        memory.setRufspeicher(s, QString());
        // A counter beyond 30 (only a damaged file holds one) is given up as well, never
        // recorded as taken.
        const bool taken = count < kGiveUpAttempts;
        QString outcome = QStringLiteral("Ruf 30 x wiederholt");
        if (taken) {
            qint16 &duplicateLock = m_services.settings.Doppelt_Sperre;
            // A taken call lowers the duplicate lock in the settings to at most 1.
            if (duplicateLock > 1)
                duplicateLock = 1;
            outcome = QStringLiteral("Ruf wurde angenommen (Speicher 1)");
        }
        m_services.statistics.count(
            kLine, taken ? CallStatistics::Event::Taken : CallStatistics::Event::GivenUp);
        m_services.trace.protokol_save(m_aktiver_Ruf1, outcome, m_abgenommen);
        memory.setRufwiederholung(s, 0);
    }

    m_services.letzter_Ruf = m_aktiver_Ruf1;
    m_aktiver_Ruf1.clear();
    m_Rufdauer1 = 0;
    m_warten = 0;
    m_services.memoryFile.last_calls_save();

    // Not taken: the slot's count rises, and the protocol gets the outcome number, 0 after a
    // time-out or 2 after another end, before it is reset.
    if (m_abgenommen != kTaken) {
        memory.setRufwiederholung(s, static_cast<qint16>(memory.Rufwiederholung(s) + 1));
        m_services.trace.protokol_save(
            m_services.letzter_Ruf, QStringLiteral("keine Wahlverbindung"), m_abgenommen);
        m_abgenommen = kNotTaken;
    }
    // The disconnect goes after the slot and the files are updated.
    m_capi.sendDisconnectReq();
    m_naechterRuf = 0;

    if (m_anzahl_Rufe >= 2) {
        m_warten = 0;
        m_Rufdauer1 = 0;
        const qint16 position = memory.Rufzeiger();
        // With two or more occupied slots, the pointer steps back one (5 to 4), or from 0 to 2,
        // and m_naechterRuf makes the next tick dial without a pause.
        memory.setRufzeiger(static_cast<qint16>(position > 0 ? position - 1 : position + 2));
        m_naechterRuf = 1;
    }
}
