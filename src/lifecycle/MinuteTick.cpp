/*
 * Handles the main window's minute tick over referenced services. `Timer1_Timer` ages the
 * duplicate window, updates the alarm and counts towards logout on every tick. It calls
 * `supervise` only while the restart or the watchdog is on (value 1), and it logs out once 15
 * ticks have been counted. `supervise` keeps `m_Watchdog_gezaehlt` and `m_Neustart_Ticks` from one
 * tick to the next. Restart refusals come back through the `refused` signal connected in the
 * constructor.
 */
#include "lifecycle/MinuteTick.h"

#include "common/Clock.h"
#include "config/Settings.h"
#include "dialout/DialOutLines.h"
#include "intake/DuplicateWindow.h"
#include "intake/ReceiveEngine.h"
#include "journal/ProtocolFiles.h"
#include "journal/RecordList.h"
#include "platform/SystemRestart.h"
#include "supervision/OperatorLogin.h"
#include "supervision/TrayAlarm.h"
#include "supervision/WatchdogCounter.h"

namespace {

constexpr qint16 kOn = 1;
// The value that lets `Lifecycle::confirmQuit` skip the login.
constexpr qint16 kRestartUnderWay = 2;
const QString kRestartTime = QStringLiteral("23:59");

} // namespace

MinuteTick::MinuteTick(Services services, QObject *parent)
    : QObject(parent)
    , m_s(services)
{
    // A refused restart leaves the program running: the operator sees why in the record list.
    connect(&m_s.restart, &SystemRestart::refused, this, [this](const QString &reason) {
        m_s.recordList.Analyse_Ausgabe(QStringLiteral("PC Neustart abgelehnt ->"), reason);
    });
}

void MinuteTick::Timer1_Timer()
{
    m_s.duplicates.minuteTick();
    m_s.alarm.updateFromMinuteTick();
    m_s.login.countAbmelde_Zaehler();
    if (m_s.settings.Neustart_Ein == kOn || m_s.settings.Watchdog_Ein == kOn)
        supervise();
    if (m_s.login.Abmelde_Zaehler() >= kLogoutTicks)
        m_s.login.autoLogout();
}

void MinuteTick::supervise()
{
    Settings &settings = m_s.settings;
    const bool recognised = m_s.engine.Erkennung_gesehen();
    // The counter grows by one on each tick without recognition. It is reset only on the first
    // recognised tick after counted ones: three unrecognised ticks give 3, and the next recognised
    // one gives 0.
    if (!recognised) {
        m_s.watchdog.add(1);
        m_Watchdog_gezaehlt = 1;
    }
    if (recognised && m_Watchdog_gezaehlt == 1) {
        m_s.watchdog.reset();
        m_Watchdog_gezaehlt = 0;
    }
    const int count = m_s.watchdog.Watchdog_Zaehler();
    emit watchdogTextChanged(QStringLiteral("Watchdog: %1,%2,%3")
                                 .arg(count)
                                 .arg(m_s.dialOut.line1().Rufdauer())
                                 .arg(recognised ? 1 : 0));

    // Equality makes the protocol line and the red row appear once per run-up. With
    // `Watchdog_Minuten` 5 they appear on count 5, and from count 6 on every tick asks for a
    // restart while the watchdog is on.
    if (count == settings.Watchdog_Minuten) {
        m_s.protocol.protokol_append(
            {QStringLiteral(" Watchdog ist abgelaufen  ") + QString::number(count)});
        emit showWindowRequested();
        // Trimmed like every other line, so that the list stays bounded even when the row
        // comes every minute.
        m_s.recordList.addLine(QStringLiteral("Störung ist aufgetreten"), RecordList::Colour::Red,
            RecordList::Trim::Yes);
    }
    if (settings.Watchdog_Minuten < count && settings.Watchdog_Ein == kOn) {
        settings.Neustart_Ein = kRestartUnderWay;
        shutdown();
    }
    // Ticks are counted only while the restart is on, and the count stops at `kRestartTicks`. The
    // restart then waits for the next tick whose time reads 23:59.
    if (m_Neustart_Ticks < kRestartTicks && settings.Neustart_Ein == kOn)
        ++m_Neustart_Ticks;
    if (m_s.clock.now().time().toString(QStringLiteral("HH:mm")) == kRestartTime
        && m_Neustart_Ticks >= kRestartTicks) {
        settings.Neustart_Ein = kRestartUnderWay;
        shutdown();
    }
}

void MinuteTick::shutdown()
{
    m_s.protocol.protokol_append(
        {QStringLiteral(" PC Neustart  ") + QString::number(m_s.watchdog.Watchdog_Zaehler())});
    m_s.restart.requestRestart();
}
