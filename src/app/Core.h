#pragma once

#include "adapters/StatusPage.h"
#include "adapters/TerminationSignals.h"
#include "common/Clock.h"
#include "config/SettingsFile.h"
#include "dialout/DialOutLines.h"
#include "intake/ActiveProfile.h"
#include "intake/CallLedger.h"
#include "intake/CallMemory.h"
#include "intake/CallMemoryCommands.h"
#include "intake/CaptureFile.h"
#include "intake/Decoder.h"
#include "intake/DuplicateWindow.h"
#include "intake/ReceiveEngine.h"
#include "intake/SerialLink.h"
#include "journal/CallStatistics.h"
#include "journal/ProtocolFiles.h"
#include "journal/RecordList.h"
#include "lifecycle/Lifecycle.h"
#include "lifecycle/MinuteTick.h"
#include "platform/CapiLibrary.h"
#include "platform/ProgramStarter.h"
#include "platform/SerialPort.h"
#include "platform/SettingsStore.h"
#include "platform/SystemRestart.h"
#include "platform/TrayIcon.h"
#include "status/StatusReport.h"
#include "supervision/LoginCodes.h"
#include "supervision/OperatorLogin.h"
#include "supervision/ProgramEnd.h"
#include "supervision/TrayAlarm.h"
#include "supervision/WatchdogCounter.h"

#include <QTimer>

class OperatorPrompts;

// The notification-area icon where there is none.
class NoTrayIcon final : public TrayIcon
{
public:
    void addIcon() override { }
    void removeIcon() override { }
};

// The gateway without any window: every part of the core built once and wired, with its
// timers, on the platform it is handed. The two ways of running it (with the main window, or as
// a service) choose the adapters, among them how the operator is asked, the login dialog and
// the notification-area icon, and wire what only they have; tests hand in fakes.
class Core
{
public:
    // Everything the core reaches outside itself; it must outlive the core.
    struct Platform
    {
        SerialPort &port;
        CapiLibrary &capi;
        ProgramStarter &starter;
        SettingsStore &store;
        const Clock &clock;
        SystemRestart &restart;
        OperatorPrompts &prompts;
        LoginDialog &loginDialog;
        TrayIcon &trayIcon;
    };

    Core(const QString &App_Pfad, Platform platform);
    Q_DISABLE_COPY_MOVE(Core)

    // Runs the start-up, then opens the status page; false when the program ended meanwhile.
    bool start(const QStringList &arguments);
    // The close handling went through (it may do so while the start-up still waits).
    bool ended() const { return end.ending(); }

    // The parts that the windows, the service and the status page show or drive.
    const Platform platform;
    ProgramEnd end;
    Settings settings;
    TextTable table;
    SettingsFile settingsFile;
    ActiveProfile profile;
    CallMemory memory1;
    CallMemory memory2;
    RecordList recordList;
    CallLedger ledger;
    DuplicateWindow duplicates;
    ProtocolFiles protocol;
    WatchdogCounter watchdog;
    CallStatistics statistics;
    DialOutLines dialOut;
    Decoder decoder;
    ReceiveEngine engine;
    CaptureFile capture;
    LoginCodes codes;
    OperatorLogin login;
    SerialLink link;
    CallMemoryCommands memoryCommands;
    Lifecycle lifecycle;
    TerminationSignals termination;
    TrayAlarm alarm;
    MinuteTick minuteTick;
    // The read-only status page and the metrics; they only read the parts above.
    StatusReport statusReport;
    StatusPage statusPage;

private:
    QTimer m_lineOneTick;
    QTimer m_lineTwoTick;
    QTimer m_portCheckTick;
    QTimer m_portReopenTick;
    QTimer m_Timer1;
    QTimer m_Timer2;
};
