#pragma once

#include "adapters/QtSerialDevices.h"
#include "app/Core.h"
#include "app/LinuxPlatform.h"
#include "desktop/QtTrayIcon.h"
#include "desktop/ReplayPacer.h"
#include "desktop/WidgetPrompts.h"
#include "gui/CancelSendDialog.h"
#include "gui/LoginWindow.h"
#include "gui/MainWindow.h"
#include "intake/ProfileTeaching.h"
#include "tools/CaptureCommands.h"
#include "tools/LogReplay.h"
#include "tools/PortDiagnostics.h"
#include "tools/PortProperties.h"
#include "tools/SettingsEditor.h"

// The program with its main window: the core, asked through dialogs, with the login window,
// the notification-area icon, the main window with its service dialogs and the end of the
// desktop session.
class Program
{
public:
    explicit Program(const QString &App_Pfad);

    // Runs the start-up and shows the main window.
    void start(const QStringList &arguments);
    bool ended() const { return m_core.ended(); }

    MainWindow &window() { return m_window; }
    Lifecycle &lifecycle() { return m_core.lifecycle; }
    SettingsFile &settingsFile() { return m_core.settingsFile; }
    SettingsEditor &settingsEditor() { return m_settingsEditor; }
    PortProperties &portProperties() { return m_portProperties; }

private:
    // The settings, port settings and port diagnostics behind the window's menu items.
    void connectServiceDialogs();
    // Profile teaching, capture and replay behind the window's menu items.
    void wireServiceTools();

    WidgetPrompts m_prompts;
    LoginWindow m_loginWindow;
    QtTrayIcon m_tray;
    LinuxPlatform m_platform;
    Core m_core;
    MainWindow m_window;
    QtSerialDevices m_serialDevices;
    SettingsEditor m_settingsEditor;
    PortProperties m_portProperties;
    PortDiagnostics m_portDiagnostics;
    // The service tools of the window's menus: profile teaching, capture and replay.
    ProfileTeaching m_teaching;
    CaptureCommands m_captureCommands;
    LogReplay m_replay;
    ReplayPacer m_replayPacer {m_replay};
    CancelSendDialog m_cancelSend;
};
