/*
 * Runs the icon alarm as a small state machine. The minute tick sets state 1 and enables Timer2
 * while the watchdog counter is above kThreshold. Each Timer2 tick then toggles the icon between
 * removed (2) and shown (1), beeping each time it comes back.
 */
#include "supervision/TrayAlarm.h"

#include "platform/OperatorPrompts.h"
#include "platform/TrayIcon.h"
#include "supervision/WatchdogCounter.h"

namespace {

constexpr qint16 kNoAlarm = 0;
constexpr qint16 kIconShown = 1;
constexpr qint16 kIconRemoved = 2;

} // namespace

TrayAlarm::TrayAlarm(Services services, QObject *parent)
    : QObject(parent)
    , m_s(services)
{
}

void TrayAlarm::updateFromMinuteTick()
{
    if (m_s.watchdog.Watchdog_Zaehler() <= kThreshold) {
        m_Tray_Zustand = kNoAlarm;
        return;
    }
    m_Tray_Zustand = kIconShown;
    setTimer2_Enabled(true);
}

void TrayAlarm::Timer2_Timer()
{
    emit statusPanelChanged(QStringLiteral("Status: "));
    // Stops on state 0 or a counter below 10. A counter of exactly 10 keeps blinking until the
    // minute tick has set state 0.
    if (m_Tray_Zustand == kNoAlarm || m_s.watchdog.Watchdog_Zaehler() < kThreshold) {
        setTimer2_Enabled(false);
        m_s.tray.addIcon();
        m_Tray_Zustand = kIconShown;
        return;
    }
    emit restoreWindowRequested();
    if (m_Tray_Zustand == kIconShown) {
        m_s.tray.removeIcon();
        m_Tray_Zustand = kIconRemoved;
    } else {
        m_s.tray.addIcon();
        m_Tray_Zustand = kIconShown;
        m_s.prompts.beep();
    }
}

void TrayAlarm::setTimer2_Enabled(bool enabled)
{
    // The signal goes out only on a real change.
    if (enabled == m_Timer2_Enabled)
        return;
    m_Timer2_Enabled = enabled;
    emit Timer2_EnabledChanged(enabled);
}
