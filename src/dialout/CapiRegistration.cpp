#include "dialout/CapiRegistration.h"

#include "dialout/CapiInfoText.h"
#include "platform/CapiLibrary.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

constexpr unsigned kMaxLogicalConnections = 2;
constexpr unsigned kMaxB3Blocks = 7;
constexpr unsigned kMaxB3BlockLength = 2048;
// Ticks (seconds) before the first new registration attempt; each failure doubles the pause up
// to the longest.
constexpr int kFirstRetryTicks = 5;
constexpr int kLongestRetryTicks = 60;
// A controller that answers at all confirms a registration within a second; one that has not
// after this many ticks never will.
constexpr int kRegistrationAnswerTicks = 5;

// Results that refuse one message only: the controller is still there.
constexpr unsigned kQueueFull = 0x1103;
constexpr unsigned kQueueEmpty = 0x1104;
constexpr unsigned kBusy = 0x1107;

QString infoText(unsigned result)
{
    return Capi_Info_Text(qint16(result));
}

} // namespace

CapiRegistration::CapiRegistration(CapiLibrary &library, Events events)
    : m_library(library)
    , m_events(std::move(events))
{
}

void CapiRegistration::start()
{
    if (const QStringList missing = m_library.missingConfiguration(); !missing.isEmpty()) {
        m_startUpLine = {QStringLiteral("CAPI nicht eingerichtet, es fehlen ->"),
            missing.join(QStringLiteral(", "))};
        m_configured = false;
        return;
    }
    m_firstAttempt = true;
    attempt();
}

void CapiRegistration::tick()
{
    // The start-up line is handed on once; exchange empties it, so later ticks skip this.
    if (const std::optional<AnalysisLine> line = std::exchange(m_startUpLine, std::nullopt))
        m_events.analysis(line->label, line->value);
    // Nothing is attempted while registered or released (m_away false); otherwise the countdown
    // must reach 0, e.g. a pause of 5 attempts again on the fifth tick.
    if (!m_away || --m_ticksToRetry > 0)
        return;
    attempt();
}

void CapiRegistration::attempt()
{
    // A pending start-up attempt is retried from tick() with m_away set, so its later outcome no
    // longer counts as at start.
    const bool atStart = !m_away;
    const unsigned result = registerOnce();
    if (result == CapiLibrary::kRegistrationPending) {
        // Pending results are counted across ticks: the first five in a row keep waiting, and the
        // sixth abandons the registration and counts as a failure.
        if (++m_pendingTicks <= kRegistrationAnswerTicks) {
            // Still connecting: its result is collected at the next tick.
            m_away = true;
            m_ticksToRetry = 1;
            return;
        }
        m_pendingTicks = 0;
        m_library.abandonRegistration();
        failed(atStart, QStringLiteral("keine Antwort in %1 s").arg(kRegistrationAnswerTicks));
        return;
    }
    m_pendingTicks = 0;
    if (!registered()) {
        failed(atStart, infoText(result));
        return;
    }
    // The start-up's own success is not announced; every later success names the new application
    // id.
    if (!std::exchange(m_firstAttempt, false))
        m_events.analysis(
            QStringLiteral("CAPI-Verbindung wieder hergestellt ->"), QString::number(m_applId));
    // Calls that were dialled while the first registration was under way went nowhere.
    if (!atStart)
        m_events.back();
}

void CapiRegistration::failed(bool atStart, const QString &why)
{
    // After the first failure only the pause grows: 5, 10, 20, 40, then min(80, 60) = 60, and 60
    // from then on.
    if (!std::exchange(m_firstAttempt, false)) {
        awaitRetry(std::min(m_retryPause * 2, kLongestRetryTicks));
        return;
    }
    const AnalysisLine line {QStringLiteral("CAPI-Anmeldung fehlgeschlagen ->"), why};
    // At start the record list is reset later, so the line waits for the first tick.
    if (atStart)
        m_startUpLine = line;
    else
        m_events.analysis(line.label, line.value);
    awaitRetry(kFirstRetryTicks);
}

void CapiRegistration::release()
{
    if (registered())
        m_library.capi20_release(m_applId);
    else if (m_pendingTicks > 0)
        m_library.abandonRegistration();
    m_applId = 0;
    // With m_away false, tick() never attempts again.
    m_away = false;
    m_pendingTicks = 0;
}

void CapiRegistration::declareLost(const QString &why)
{
    if (!registered())
        return;
    // Releasing makes libcapi20 close its connection to the controller that has gone.
    m_library.capi20_release(m_applId);
    m_applId = 0;
    // The pause restarts at 5 ticks, so the doubling begins afresh after every loss.
    awaitRetry(kFirstRetryTicks);
    m_events.analysis(QStringLiteral("CAPI-Verbindung verloren ->"), why);
    m_events.lost();
}

bool CapiRegistration::put(const QByteArray &message)
{
    if (!registered())
        return false;
    const unsigned result = m_library.capi20_put_message(m_applId, message);
    examine(result);
    return result == 0;
}

std::optional<QByteArray> CapiRegistration::fetch()
{
    if (!registered())
        return std::nullopt;
    QByteArray message;
    const unsigned result = m_library.capi20_get_message(m_applId, message);
    examine(result);
    if (result != 0)
        return std::nullopt;
    return message;
}

unsigned CapiRegistration::registerOnce()
{
    unsigned applId = 0;
    const unsigned result =
        m_library.capi20_register(kMaxLogicalConnections, kMaxB3Blocks, kMaxB3BlockLength, applId);
    // Success counts only with a nonzero id, since an id of 0 is what marks the registration as
    // absent.
    if (result == 0 && applId != 0) {
        m_applId = applId;
        m_away = false;
    }
    return result;
}

void CapiRegistration::examine(unsigned result)
{
    // Queue full, queue empty and busy refuse only this message; the registration stays.
    if (result == 0 || result == kQueueFull || result == kQueueEmpty || result == kBusy)
        return;
    declareLost(infoText(result));
}

void CapiRegistration::awaitRetry(int ticks)
{
    m_away = true;
    m_retryPause = ticks;
    m_ticksToRetry = ticks;
}
