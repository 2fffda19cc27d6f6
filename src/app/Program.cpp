#include "app/Program.h"

#include "adapters/CommandRestart.h"
#include "adapters/LogindRestart.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>

namespace {

constexpr int kLineOneTickMs = 1000;
constexpr int kLineTwoTickMs = 1500;
constexpr int kPortReopenTickMs = 10000;
// The serial port's output buffer size, the block size of the log transfer.
constexpr int kOutBufferSize = 512;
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
    , m_capture(m_prompts)
    , m_codes(m_store)
    , m_login({m_settings, m_settingsFile, m_codes, m_prompts, m_loginWindow, m_end})
    , m_link({m_port, m_engine, m_settings, m_prompts, m_login, m_recordList})
    , m_memoryCommands(App_Pfad, m_memory1, m_memory2, {m_prompts, m_login, m_dialOut, m_settings})
    , m_tray(programIcon())
    , m_lifecycle(
          {App_Pfad, m_settings, m_settingsFile, m_profile, m_memory1, m_memory2, m_engine, m_link,
              m_port, m_decoder, m_protocol, m_store, m_prompts, m_login, m_clock, m_end, m_tray})
    , m_teaching({App_Pfad, m_profile, m_engine, m_settings, m_settingsFile, m_prompts})
    , m_captureCommands({App_Pfad, m_capture, m_login, m_prompts})
    , m_replay({App_Pfad, m_engine, m_port, m_login, m_prompts, kOutBufferSize})
    , m_window({m_recordList, m_memory1, m_memory2, m_decoder, m_engine, m_link, m_settingsFile,
          m_memoryCommands, m_login, m_lifecycle, m_settings})
    , m_cancelSend(m_replay, &m_window)
    , m_restart(restartOfThisSite(m_store))
    , m_alarm({m_watchdog, m_tray, m_prompts})
    , m_minuteTick({m_settings, m_watchdog, m_engine, m_dialOut, m_login, m_alarm, m_recordList,
          m_protocol, m_clock, *m_restart})
{
    // The program's icon on every window and in the notification area, where the right mouse
    // button offers "show me". Closing the window of the line-1 dialer ends line 1's CAPI
    // registration, and the program with it. The service dialogs of the window's menus
    // (settings, port settings, profile teaching, capture file and replay, port diagnostics)
    // are not part of the program yet: the window's requests for them go unanswered.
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
    // Capture and replay: every complete transmission goes to an open capture file; the
    // transfer can be started while the port is open. The teaching dialog over the sample.
    m_engine.setCaptureFile(&m_capture);
    QObject::connect(
        &m_captureCommands, &CaptureCommands::captionChanged, &m_window, &QWidget::setWindowTitle);
    QObject::connect(&m_captureCommands, &CaptureCommands::menuStatesChanged, &m_window,
        &MainWindow::setCaptureItemsEnabled);
    QObject::connect(
        &m_replay, &LogReplay::sendTextEnabledChanged, &m_window, &MainWindow::setSendTextEnabled);
    QObject::connect(&m_window, &MainWindow::captureFileOpenRequested, &m_captureCommands,
        &CaptureCommands::mnuOpenLog_Click);
    QObject::connect(&m_window, &MainWindow::captureFileCloseRequested, &m_captureCommands,
        &CaptureCommands::mnuCloseLog_Click);
    QObject::connect(
        &m_window, &MainWindow::captureReplayRequested, &m_replay, &LogReplay::mnuSendText_Click);
    QObject::connect(&m_window, &MainWindow::profileTeachingRequested, &m_teaching, [this] {
        m_teaching.prepareSample();
        ProfileTeachingDialog::run(m_teaching, &m_window);
    });
    QObject::connect(
        &m_link, &SerialLink::portStateChanged, &m_replay, &LogReplay::followPortState);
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
        m_capture.close();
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

void Program::start(const QStringList &arguments)
{
    m_lifecycle.Form_Load(arguments);
    if (!ended())
        m_window.show();
}
