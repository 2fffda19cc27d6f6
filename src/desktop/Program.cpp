#include "desktop/Program.h"

#include "gui/PortPropertiesDialog.h"
#include "gui/ProfileTeachingDialog.h"
#include "gui/SettingsDialog.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace {

QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/telvarin-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

Program::Program(const QString &App_Pfad)
    : m_tray(programIcon())
    , m_core(App_Pfad, m_platform.with(m_prompts, m_loginWindow, m_tray))
    , m_window({m_core.recordList, m_core.memory1, m_core.memory2, m_core.decoder, m_core.engine,
          m_core.link, m_core.settingsFile, m_core.memoryCommands, m_core.login, m_core.lifecycle,
          m_core.settings})
    , m_settingsEditor({App_Pfad, m_core.settings, m_core.duplicates, m_core.settingsFile,
          m_core.profile, m_core.watchdog, m_prompts})
    , m_portProperties({m_platform.port, m_platform.store, m_serialDevices, m_prompts})
    , m_portDiagnostics({m_platform.port, m_prompts})
    , m_teaching({App_Pfad, m_core.profile, m_core.engine, m_core.settings, m_core.settingsFile,
          m_prompts})
    , m_captureCommands({App_Pfad, m_core.capture, m_core.login, m_prompts})
    , m_replay({App_Pfad, m_core.engine, m_platform.port, m_core.login, m_prompts,
          m_platform.port.outBufferSize()})
    , m_cancelSend(m_replay, &m_window)
{
    OperatorLogin &login = m_core.login;
    Lifecycle &lifecycle = m_core.lifecycle;
    // The program's icon on every window and in the notification area, where the right mouse
    // button offers "show me". The service dialogs and tools of the window's menus are wired
    // below.
    QGuiApplication::setWindowIcon(m_tray.icon().icon());
    m_tray.setPopUpMenu(m_window.trayMenu());
    QObject::connect(&m_loginWindow, &LoginWindow::okClicked, &login, &OperatorLogin::cmdOK_Click);
    QObject::connect(
        &m_loginWindow, &LoginWindow::cancelClicked, &login, &OperatorLogin::cmdCancel_Click);
    QObject::connect(
        &m_loginWindow, &LoginWindow::closedByWindow, &login, &OperatorLogin::dialogClosed);
    // A termination signal closes as a system shutdown, with the operator asked as usual.
    QObject::connect(&m_core.termination, &TerminationSignals::terminationRequested, &lifecycle,
        [&lifecycle] { lifecycle.Form_QueryUnload(Lifecycle::BySystem); });
    // The end of the desktop session: the operator is asked only when the session manager
    // allows it, a refusal cancels the session's end, and the process never ends inside the
    // signal: the exit is queued.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &lifecycle,
        [&lifecycle](QSessionManager &manager) {
            const bool mayAsk = manager.allowsInteraction();
            const bool ends = lifecycle.Form_QueryUnload(Lifecycle::BySystem, mayAsk);
            if (mayAsk)
                manager.release();
            if (!ends)
                manager.cancel();
        });
    // Once the program ends, every open prompt is closed.
    QObject::connect(
        &m_core.end, &ProgramEnd::endingBegan, &m_core.end, [this] { m_prompts.endPrompts(); });
    QObject::connect(
        &m_core.minuteTick, &MinuteTick::showWindowRequested, &m_window, &QWidget::show);
    QObject::connect(&m_core.alarm, &TrayAlarm::restoreWindowRequested, &m_window, [this] {
        if (m_window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
            m_window.restoreWindow();
    });
    connectServiceDialogs();
    wireServiceTools();
}

void Program::connectServiceDialogs()
{
    SerialLink &link = m_core.link;
    QObject::connect(&m_window, &MainWindow::settingsDialogRequested, &m_window,
        [this] { openSettingsDialog(m_settingsEditor, &m_window); });
    QObject::connect(&m_window, &MainWindow::portSettingsDialogRequested, &m_window,
        [this] { openPortPropertiesDialog(m_portProperties, &m_window); });
    QObject::connect(
        &m_portProperties, &PortProperties::portStateChanged, &link, &SerialLink::showPortState);
    // After a confirmed choice the status bar and the menus show the port's new settings.
    QObject::connect(&m_portProperties, &PortProperties::settingsStored, &link, [&link] {
        link.setEcho_Ein(false);
        link.showPortState();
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
    m_window.setDtrChecked(m_platform.port.dtrEnable());
    QObject::connect(&m_window, &MainWindow::dtrToggleRequested, &m_portDiagnostics,
        [this] { m_window.setDtrChecked(m_portDiagnostics.mnuDTREnable_Click()); });
}

void Program::wireServiceTools()
{
    // The capture file names itself in the caption; its items and the transfer's follow the
    // capture and the transfer, which can be started while the port is open.
    QObject::connect(
        &m_captureCommands, &CaptureCommands::captionChanged, &m_window, &QWidget::setWindowTitle);
    QObject::connect(&m_captureCommands, &CaptureCommands::menuStatesChanged, &m_window,
        &MainWindow::setCaptureItemsEnabled);
    QObject::connect(
        &m_replay, &LogReplay::sendTextEnabledChanged, &m_window, &MainWindow::setSendTextEnabled);
    QObject::connect(
        &m_core.link, &SerialLink::portStateChanged, &m_replay, &LogReplay::followPortState);
    QObject::connect(&m_window, &MainWindow::captureFileOpenRequested, &m_captureCommands,
        &CaptureCommands::mnuOpenLog_Click);
    QObject::connect(&m_window, &MainWindow::captureFileCloseRequested, &m_captureCommands,
        &CaptureCommands::mnuCloseLog_Click);
    QObject::connect(
        &m_window, &MainWindow::captureReplayRequested, &m_replay, &LogReplay::mnuSendText_Click);
    // The teaching dialog over the sample record, after the menu's login.
    QObject::connect(&m_window, &MainWindow::profileTeachingRequested, &m_teaching, [this] {
        m_teaching.prepareSample();
        ProfileTeachingDialog::run(m_teaching, &m_window);
    });
}

void Program::start(const QStringList &arguments)
{
    if (m_core.start(arguments))
        m_window.show();
}
