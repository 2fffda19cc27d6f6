#pragma once

#include "adapters/Libcapi20.h"
#include "adapters/QtProgramStarter.h"
#include "adapters/QtSerialPort.h"
#include "adapters/QtSettingsStore.h"
#include "adapters/QtTrayIcon.h"
#include "adapters/TerminationSignals.h"
#include "adapters/WidgetPrompts.h"
#include "app/ReplayPacer.h"
#include "common/Clock.h"
#include "config/SettingsFile.h"
#include "dialout/DialOutLines.h"
#include "gui/CancelSendDialog.h"
#include "gui/LoginWindow.h"
#include "gui/MainWindow.h"
#include "gui/ProfileTeachingDialog.h"
#include "intake/ActiveProfile.h"
#include "intake/CallMemory.h"
#include "intake/CallMemoryCommands.h"
#include "intake/CaptureFile.h"
#include "intake/Decoder.h"
#include "intake/ProfileTeaching.h"
#include "intake/ReceiveEngine.h"
#include "intake/SerialLink.h"
#include "journal/ProtocolFiles.h"
#include "journal/RecordList.h"
#include "lifecycle/Lifecycle.h"
#include "lifecycle/MinuteTick.h"
#include "platform/SystemRestart.h"
#include "supervision/LoginCodes.h"
#include "supervision/OperatorLogin.h"
#include "supervision/ProgramEnd.h"
#include "supervision/TrayAlarm.h"
#include "supervision/WatchdogCounter.h"
#include "tools/CaptureCommands.h"
#include "tools/LogReplay.h"

#include <QTimer>

#include <memory>

// The composition root: builds every part of the program once, wires them, and starts it.
class Program
{
public:
    explicit Program(const QString &App_Pfad);

    // Runs the start-up and shows the main window.
    void start(const QStringList &arguments);
    // The close handling went through (it may do so while the start-up still waits).
    bool ended() const { return m_end.ending(); }

    MainWindow &window() { return m_window; }
    // The service tools, for the window's menus.
    ProfileTeaching &profileTeaching() { return m_teaching; }
    CaptureCommands &captureCommands() { return m_captureCommands; }
    LogReplay &replay() { return m_replay; }
    Lifecycle &lifecycle() { return m_lifecycle; }

private:
    ProgramEnd m_end;
    SystemClock m_clock;
    QtSettingsStore m_store;
    WidgetPrompts m_prompts;
    Settings m_settings;
    TextTable m_table;
    SettingsFile m_settingsFile;
    ActiveProfile m_profile;
    CallMemory m_memory1;
    CallMemory m_memory2;
    RecordList m_recordList;
    ProtocolFiles m_protocol;
    Libcapi20 m_capi;
    QtProgramStarter m_starter;
    WatchdogCounter m_watchdog;
    DialOutLines m_dialOut;
    QTimer m_lineOneTick;
    QTimer m_lineTwoTick;
    QtSerialPort m_port;
    Decoder m_decoder;
    ReceiveEngine m_engine;
    CaptureFile m_capture;
    LoginWindow m_loginWindow;
    LoginCodes m_codes;
    OperatorLogin m_login;
    SerialLink m_link;
    QTimer m_portReopenTick;
    CallMemoryCommands m_memoryCommands;
    QtTrayIcon m_tray;
    Lifecycle m_lifecycle;
    ProfileTeaching m_teaching;
    CaptureCommands m_captureCommands;
    LogReplay m_replay;
    ReplayPacer m_replayPacer {m_replay};
    MainWindow m_window;
    CancelSendDialog m_cancelSend;
    TerminationSignals m_termination;
    // The minute tick with the watchdog and the automatic restart, and the tray alarm.
    std::unique_ptr<SystemRestart> m_restart;
    TrayAlarm m_alarm;
    MinuteTick m_minuteTick;
    QTimer m_Timer1;
    QTimer m_Timer2;
};
