#pragma once

#include <QObject>
#include <QString>

class Clock;
class DialOutLines;
class DuplicateWindow;
class DuplicateWindow;
class OperatorLogin;
class ProtocolFiles;
class ReceiveEngine;
class RecordList;
class SystemRestart;
class TrayAlarm;
class WatchdogCounter;
struct Settings;

// The main window's minute tick (Timer1, every 59000 ms from start-up on, so every minute of
// the clock sees at least one): closes the duplicate-call window, sets the alarm state, counts
// towards the automatic logout, and, while the watchdog or the automatic restart is on,
// supervises the link and the dial-out through the fault counter: a minute that follows a
// transmission without the recognition string counts, the watchdog period reached writes a
// protocol line and shows a red row, the period exceeded restarts the PC (watchdog on), and
// about every 31 days the PC restarts at 23:59 (automatic restart on).
class MinuteTick : public QObject
{
    Q_OBJECT
public:
    // About 31 days of ticks: the automatic restart is due once this many have been counted.
    static constexpr qint32 kRestartTicks = 45340;
    static constexpr qint16 kLogoutTicks = 15;

    struct Services
    {
        // Neustart_Ein (set to 2 when a restart is asked for), Watchdog_Ein, Watchdog_Minuten.
        Settings &settings;
        DuplicateWindow &duplicates;
        WatchdogCounter &watchdog;
        const ReceiveEngine &engine; // Erkennung_gesehen
        const DialOutLines &dialOut; // Rufdauer of line 1
        OperatorLogin &login;
        TrayAlarm &alarm;
        RecordList &recordList;
        const ProtocolFiles &protocol;
        const Clock &clock;
        SystemRestart &restart;
    };

    explicit MinuteTick(Services services, QObject *parent = nullptr);

    void Timer1_Timer();
    // The restart line, then the request to restart the machine. The program goes on running
    // until the system ends it; a refusal of the system becomes an analysis line of the record
    // list.
    void shutdown();

    qint32 Neustart_Ticks() const { return m_Neustart_Ticks; }
    qint16 Watchdog_gezaehlt() const { return m_Watchdog_gezaehlt; }

signals:
    void watchdogTextChanged(const QString &text); // box Text_Watchdog
    // The main window is to be shown, in whatever state it is.
    void showWindowRequested();

private:
    void supervise();

    Services m_s;
    qint16 m_Watchdog_gezaehlt = 0;
    qint32 m_Neustart_Ticks = 0;
};
