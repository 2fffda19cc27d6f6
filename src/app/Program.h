#pragma once

#include "adapters/QtTrayIcon.h"
#include "adapters/WidgetPrompts.h"
#include "app/Core.h"
#include "app/ReplayPacer.h"
#include "gui/CancelSendDialog.h"
#include "gui/LoginWindow.h"
#include "gui/MainWindow.h"
#include "intake/ProfileTeaching.h"
#include "tools/CaptureCommands.h"
#include "tools/LogReplay.h"

// The program with its main window: the core, asked through dialogs, with the login window,
// the notification-area icon, the main window and the end of the desktop session.
class Program
{
public:
    explicit Program(const QString &App_Pfad);

    // Runs the start-up and shows the main window.
    void start(const QStringList &arguments);
    bool ended() const { return m_core.ended(); }

    MainWindow &window() { return m_window; }
    Lifecycle &lifecycle() { return m_core.lifecycle; }

private:
    void wireServiceTools();

    WidgetPrompts m_prompts;
    LoginWindow m_loginWindow;
    QtTrayIcon m_tray;
    Core m_core;
    MainWindow m_window;
    // The service tools of the window's menus: profile teaching, capture and replay.
    ProfileTeaching m_teaching;
    CaptureCommands m_captureCommands;
    LogReplay m_replay;
    ReplayPacer m_replayPacer {m_replay};
    CancelSendDialog m_cancelSend;
};
