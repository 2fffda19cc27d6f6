#pragma once

#include "adapters/Libcapi20.h"
#include "adapters/QtProgramStarter.h"
#include "adapters/QtSettingsStore.h"
#include "adapters/line/ThreadedSerialPort.h"
#include "app/Core.h"

#include <memory>

// The adapters of a Linux machine that the windowed program and the service run the core on;
// each way of running adds how the operator is asked, the login dialog and the icon.
class LinuxPlatform
{
public:
    LinuxPlatform();
    Q_DISABLE_COPY_MOVE(LinuxPlatform)

    Core::Platform with(OperatorPrompts &prompts, LoginDialog &loginDialog, TrayIcon &trayIcon);

    QtSettingsStore store;
    ThreadedSerialPort port {store};
    Libcapi20 capi;
    QtProgramStarter starter;
    SystemClock clock;
    // The site's own restart command when the settings store names one (section "System", key
    // "Neustartbefehl"), else systemd-logind.
    std::unique_ptr<SystemRestart> restart;
};
