#pragma once

#include <QObject>
#include <QString>

class OperatorPrompts;
class TrayIcon;
class WatchdogCounter;

// The alarm of the notification-area icon: while the fault counter stands above 10 the icon
// disappears and comes back every blink tick, with a beep each time it comes back, and a
// minimised or maximised main window is brought back. The minute tick starts it; the blink
// tick (Timer2, every 2000 ms while the alarm runs) ends it once the counter is below 10 or
// the minute tick found it at 10 or less, with the icon shown.
class TrayAlarm : public QObject
{
    Q_OBJECT
public:
    // Above this the alarm runs.
    static constexpr int kThreshold = 10;

    struct Services
    {
        const WatchdogCounter &watchdog;
        TrayIcon &tray;
        OperatorPrompts &prompts;
    };

    explicit TrayAlarm(Services services, QObject *parent = nullptr);

    // The minute tick's alarm state: counter at 10 or less, no blinking phase (Tray_Zustand
    // 0); above 10, the icon phase begins anew (1) and the blink tick runs.
    void updateFromMinuteTick();
    // The blink tick.
    void Timer2_Timer();

    // 0 no alarm, 1 icon shown during the alarm, 2 icon taken away during the alarm.
    qint16 Tray_Zustand() const { return m_Tray_Zustand; }
    // Whether the blink tick is to run (Timer2 enabled).
    bool Timer2_Enabled() const { return m_Timer2_Enabled; }

signals:
    // The blink tick is to start or stop running.
    void Timer2_EnabledChanged(bool enabled);
    // The status panel "Status".
    void statusPanelChanged(const QString &text);
    // A main window that is minimised or maximised is to be put back into its normal state
    // and shown.
    void restoreWindowRequested();

private:
    void setTimer2_Enabled(bool enabled);

    Services m_s;
    qint16 m_Tray_Zustand = 0;
    bool m_Timer2_Enabled = false;
};
