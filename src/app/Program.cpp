#include "app/Program.h"

#include "adapters/CommandRestart.h"
#include "adapters/LogindRestart.h"
#include "gui/PortPropertiesDialog.h"
#include "gui/SettingsDialog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>

namespace {

constexpr int kLineOneTickMs = 1000;
constexpr int kLineTwoTickMs = 1500;
constexpr int kPortReopenTickMs = 10000;
constexpr int kMinuteTickMs = 59000;
constexpr int kBlinkTickMs = 2000;

// The site's own restart command when the settings store names one (section "System", key
// "Neustartbefehl"), else systemd-logind.
std::unique_ptr<SystemRestart> restartOfThisSite(const SettingsStore &store)
{
    const QString command = store.value(QStringLiteral("System"), QStringLiteral("Neustartbefehl"));
    if (!command.trimmed().isEmpty())
        return std::make_unique<CommandRestart>(command);
    return std::make_unique<LogindRestart>();
}

QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/telvarin-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

Program::Program(const QString &App_Pfad)
    : m_settingsFile(App_Pfad, m_settings, m_table)
    , m_profile(App_Pfad, m_settings)
    , m_protocol(App_Pfad, m_clock)
    , m_dialOut({App_Pfad, m_capi, m_starter, m_memory1, m_memory2, m_recordList, m_protocol,
          m_clock, m_settings, m_watchdog})
    , m_port(m_store)
    , m_decoder({m_profile.values(), m_settings, m_table, m_memory1, m_memory2, m_dialOut,
          m_protocol, m_recordList, m_clock, m_prompts})
    , m_engine({m_port, m_profile.values(), m_settings, m_decoder})
    , m_codes(m_store)
    , m_login({m_settings, m_settingsFile, m_codes, m_prompts, m_loginWindow, m_end})
    , m_link({m_port, m_engine, m_settings, m_prompts, m_login, m_recordList})
    , m_memoryCommands(App_Pfad, m_memory1, m_memory2, {m_prompts, m_login, m_dialOut, m_settings})
    , m_settingsEditor({App_Pfad, m_settings, m_settingsFile, m_profile, m_watchdog, m_prompts})
    , m_portProperties({m_port, m_store, m_serialDevices, m_prompts})
    , m_portDiagnostics({m_port, m_prompts})
    , m_tray(programIcon())
    , m_lifecycle(
          {App_Pfad, m_settings, m_settingsFile, m_profile, m_memory1, m_memory2, m_engine, m_link,
              m_port, m_decoder, m_protocol, m_store, m_prompts, m_login, m_clock, m_end, m_tray})
    , m_window({m_recordList, m_memory1, m_memory2, m_decoder, m_engine, m_link, m_settingsFile,
          m_memoryCommands, m_login, m_lifecycle, m_settings})
    , m_restart(restartOfThisSite(m_store))
    , m_alarm({m_watchdog, m_tray, m_prompts})
    , m_minuteTick({m_settings, m_watchdog, m_engine, m_dialOut, m_login, m_alarm, m_recordList,
          m_protocol, m_clock, *m_restart})
{
    // The program's icon on every window and in the notification area, where the right mouse
    // button offers "show me". Closing the window of the line-1 dialer ends line 1's CAPI
    // registration, and the program with it. Of the service dialogs of the window's menus,
    // the settings, the port settings and the port diagnostics are wired below.
    QGuiApplication::setWindowIcon(m_tray.icon().icon());
    m_tray.setPopUpMenu(m_window.trayMenu());
    QObject::connect(
        &m_lifecycle, &Lifecycle::lineOneReleaseRequested, [this] { m_dialOut.line1().release(); });
    QObject::connect(
        &m_loginWindow, &LoginWindow::okClicked, &m_login, &OperatorLogin::cmdOK_Click);
    QObject::connect(
        &m_loginWindow, &LoginWindow::cancelClicked, &m_login, &OperatorLogin::cmdCancel_Click);
    QObject::connect(
        &m_loginWindow, &LoginWindow::closedByWindow, &m_login, &OperatorLogin::dialogClosed);
    connectServiceDialogs();
    QObject::connect(&m_login, &OperatorLogin::quitRequested, &m_lifecycle,
        [this] { m_lifecycle.Form_QueryUnload(Lifecycle::ByProgram); });
    m_lineOneTick.setInterval(kLineOneTickMs);
    m_lineTwoTick.setInterval(kLineTwoTickMs);
    QObject::connect(&m_lineOneTick, &QTimer::timeout, [this] { m_dialOut.line1().tick(); });
    QObject::connect(&m_lineTwoTick, &QTimer::timeout, [this] { m_dialOut.line2().tick(); });
    QObject::connect(&m_lifecycle, &Lifecycle::dialOutStartRequested, [this] {
        m_dialOut.start();
        m_lineOneTick.start();
        m_lineTwoTick.start();
    });
    // A lost serial port is tried again every 10 s; the tick does nothing otherwise.
    m_portReopenTick.setInterval(kPortReopenTickMs);
    QObject::connect(&m_portReopenTick, &QTimer::timeout, &m_link, &SerialLink::reopenTick);
    m_portReopenTick.start();
    QObject::connect(&m_termination, &TerminationSignals::terminationRequested, &m_lifecycle,
        [this] { m_lifecycle.Form_QueryUnload(Lifecycle::BySystem); });
    // The end of the desktop session: the operator is asked only when the session manager
    // allows it, a refusal cancels the session's end, and the process never ends inside the
    // signal: the exit below is queued.
    QObject::connect(
        qApp, &QGuiApplication::commitDataRequest, &m_lifecycle, [this](QSessionManager &manager) {
            const bool mayAsk = manager.allowsInteraction();
            const bool ends = m_lifecycle.Form_QueryUnload(Lifecycle::BySystem, mayAsk);
            if (mayAsk)
                manager.release();
            if (!ends)
                manager.cancel();
        });
    // The one way out of the process, once the close handling has passed its point of no
    // return: every open prompt is closed, and the exit comes when the handler that ended
    // the program has returned.
    QObject::connect(&m_end, &ProgramEnd::endingBegan, &m_end, [this] {
        m_prompts.endPrompts();
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });

    // The minute tick (Timer1) runs from start-up on; the blink tick of the tray alarm
    // (Timer2) only while the alarm asks for it.
    m_Timer1.setInterval(kMinuteTickMs);
    QObject::connect(&m_Timer1, &QTimer::timeout, &m_minuteTick, &MinuteTick::Timer1_Timer);
    m_Timer1.start();
    m_Timer2.setInterval(kBlinkTickMs);
    QObject::connect(&m_Timer2, &QTimer::timeout, &m_alarm, &TrayAlarm::Timer2_Timer);
    QObject::connect(&m_alarm, &TrayAlarm::Timer2_EnabledChanged, &m_Timer2,
        [this](bool enabled) { enabled ? m_Timer2.start() : m_Timer2.stop(); });
    // Text_Watchdog shows the start-up's text first, then the minute tick's.
    QObject::connect(&m_minuteTick, &MinuteTick::watchdogTextChanged, &m_lifecycle,
        &Lifecycle::watchdogTextChanged);
    QObject::connect(&m_minuteTick, &MinuteTick::showWindowRequested, &m_window, &QWidget::show);
    QObject::connect(&m_alarm, &TrayAlarm::restoreWindowRequested, &m_window, [this] {
        if (m_window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
            m_window.restoreWindow();
    });
    // The status panel "Status": the blink tick's text, while a lost port keeps its own.
    QObject::connect(
        &m_alarm, &TrayAlarm::statusPanelChanged, &m_link, [this](const QString &text) {
            if (!m_link.portLost())
                emit m_link.statusPanelChanged(text);
        });
}

void Program::connectServiceDialogs()
{
    QObject::connect(&m_window, &MainWindow::settingsDialogRequested, &m_window,
        [this] { openSettingsDialog(m_settingsEditor, &m_window); });
    QObject::connect(&m_window, &MainWindow::portSettingsDialogRequested, &m_window,
        [this] { openPortPropertiesDialog(m_portProperties, &m_window); });
    QObject::connect(
        &m_portProperties, &PortProperties::portStateChanged, &m_link, &SerialLink::showPortState);
    // After a confirmed choice the status bar and the menus show the port's new settings.
    QObject::connect(&m_portProperties, &PortProperties::settingsStored, &m_link, [this] {
        m_link.setEcho_Ein(false);
        m_link.showPortState();
    });

    const auto forward = [this](void (MainWindow::*request)(), void (PortDiagnostics::*command)()) {
        QObject::connect(&m_window, request, &m_portDiagnostics, command);
    };
    forward(&MainWindow::inputLenEntryRequested, &PortDiagnostics::mnuInputLen_Click);
    forward(&MainWindow::rThresholdEntryRequested, &PortDiagnostics::mnuRThreshold_Click);
    forward(&MainWindow::sThresholdEntryRequested, &PortDiagnostics::mnuSThreshold_Click);
    forward(&MainWindow::parityReplaceEntryRequested, &PortDiagnostics::mnuParRep_Click);
    forward(&MainWindow::cdHoldingRequested, &PortDiagnostics::mnuHCD_Click);
    forward(&MainWindow::ctsHoldingRequested, &PortDiagnostics::mnuHCTS_Click);
    forward(&MainWindow::dsrHoldingRequested, &PortDiagnostics::mnuHDSR_Click);
    // The check mark of "&DTR aktivieren" shows the port's DTR from the start.
    m_window.setDtrChecked(m_port.dtrEnable());
    QObject::connect(&m_window, &MainWindow::dtrToggleRequested, &m_portDiagnostics,
        [this] { m_window.setDtrChecked(m_portDiagnostics.mnuDTREnable_Click()); });
}

void Program::start(const QStringList &arguments)
{
    m_lifecycle.Form_Load(arguments);
    if (!ended())
        m_window.show();
}
