#include "app/Core.h"

#include <QCoreApplication>
#include <QSysInfo>

namespace {

constexpr int kLineOneTickMs = 1000;
constexpr int kLineTwoTickMs = 1500;
constexpr int kPortCheckTickMs = 1000;
constexpr int kPortReopenTickMs = 1000;
constexpr int kMinuteTickMs = 59000;
constexpr int kBlinkTickMs = 2000;

} // namespace

Core::Core(const QString &App_Pfad, Platform p)
    : platform(p)
    , settingsFile(App_Pfad, settings, table, p.store)
    , profile(App_Pfad, settings)
    , ledger({App_Pfad, memory1, memory2, recordList, settings, p.clock})
    , duplicates(settings)
    , protocol(App_Pfad, p.clock)
    , dialOut({App_Pfad, p.capi, p.starter, ledger, recordList, protocol, p.clock, settings,
          watchdog, duplicates, statistics})
    , decoder({profile.values(), settings, table, ledger, duplicates, dialOut, protocol, recordList,
          p.clock, p.prompts, statistics})
    , engine({p.port, profile.values(), settings, decoder})
    , capture(p.prompts)
    , codes(p.store)
    , login({settings, settingsFile, codes, p.prompts, p.loginDialog, end})
    , link({p.port, engine, settings, p.prompts, login, recordList, p.clock})
    , memoryCommands(App_Pfad, ledger, {p.prompts, login, dialOut, settings})
    , lifecycle({App_Pfad, settings, settingsFile, profile, memory1, memory2, engine, link, p.port,
          decoder, protocol, p.store, p.prompts, login, p.clock, end, p.trayIcon})
    , alarm({watchdog, p.trayIcon, p.prompts})
    , minuteTick({settings, duplicates, watchdog, engine, dialOut, login, alarm, recordList,
          protocol, p.clock, p.restart})
    , statusReport({ledger, dialOut, link, engine, watchdog, recordList, statistics, p.clock,
          QSysInfo::machineHostName(), QCoreApplication::applicationVersion()})
    , statusPage(statusReport)
{
    // Every complete transmission goes to an open capture file; the program's end closes it.
    engine.setCaptureFile(&capture);
    QObject::connect(&end, &ProgramEnd::endingBegan, &capture, &CaptureFile::close);
    // Closing the window of the line-1 dialer ends line 1's CAPI registration, and the
    // program with it.
    QObject::connect(
        &lifecycle, &Lifecycle::lineOneReleaseRequested, [this] { dialOut.capiLine().release(); });
    QObject::connect(&login, &OperatorLogin::quitRequested, &lifecycle,
        [this] { lifecycle.Form_QueryUnload(Lifecycle::ByProgram); });
    m_lineOneTick.setInterval(kLineOneTickMs);
    m_lineTwoTick.setInterval(kLineTwoTickMs);
    QObject::connect(&m_lineOneTick, &QTimer::timeout, [this] { dialOut.line1().tick(); });
    QObject::connect(&m_lineTwoTick, &QTimer::timeout, [this] { dialOut.line2().tick(); });
    QObject::connect(&lifecycle, &Lifecycle::dialOutStartRequested, [this] {
        ledger.load();
        dialOut.start();
        m_lineOneTick.start();
        m_lineTwoTick.start();
    });
    // The open serial port's device is looked at every second, so a descriptor that has died
    // while the line is silent counts as lost too; a lost port is tried again after 1 s, then
    // after waits that double up to 30 s; the tick does nothing otherwise.
    m_portCheckTick.setInterval(kPortCheckTickMs);
    QObject::connect(&m_portCheckTick, &QTimer::timeout, &link, &SerialLink::checkTick);
    m_portCheckTick.start();
    m_portReopenTick.setInterval(kPortReopenTickMs);
    QObject::connect(&m_portReopenTick, &QTimer::timeout, &link, &SerialLink::reopenTick);
    m_portReopenTick.start();
    // The one way out of the process, once the close handling has passed its point of no
    // return: the exit comes when the handler that ended the program has returned.
    QObject::connect(&end, &ProgramEnd::endingBegan, &end, [] {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });

    // The minute tick (Timer1) runs from start-up on; the blink tick of the tray alarm
    // (Timer2) only while the alarm asks for it.
    m_Timer1.setInterval(kMinuteTickMs);
    QObject::connect(&m_Timer1, &QTimer::timeout, &minuteTick, &MinuteTick::Timer1_Timer);
    m_Timer1.start();
    m_Timer2.setInterval(kBlinkTickMs);
    QObject::connect(&m_Timer2, &QTimer::timeout, &alarm, &TrayAlarm::Timer2_Timer);
    QObject::connect(&alarm, &TrayAlarm::Timer2_EnabledChanged, &m_Timer2,
        [this](bool enabled) { enabled ? m_Timer2.start() : m_Timer2.stop(); });
    // Text_Watchdog shows the start-up's text first, then the minute tick's.
    QObject::connect(
        &minuteTick, &MinuteTick::watchdogTextChanged, &lifecycle, &Lifecycle::watchdogTextChanged);
    // The status panel "Status": the blink tick's text, while a lost port keeps its own.
    QObject::connect(&alarm, &TrayAlarm::statusPanelChanged, &link, [this](const QString &text) {
        if (!link.portLost())
            emit link.statusPanelChanged(text);
    });
}

bool Core::start(const QStringList &arguments)
{
    lifecycle.Form_Load(arguments);
    if (ended())
        return false;
    statusPage.start(platform.store);
    return true;
}
