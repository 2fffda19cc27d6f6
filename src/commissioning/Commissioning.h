#pragma once

#include "commissioning/CheckReport.h"

#include <QStringList>

#include <chrono>

class CapiLibrary;
class NetworkReach;
class Occupancy;
class ProgramRunner;
class SerialPort;
class SettingsStore;
class SystemQueries;

// The report an installer runs before the go-live and after every change (telvarin --check):
// one line per check of the installation, in this order: the serial port (or the serial device
// server it names), the selection listened for (when asked), the profile, line 1's CAPI
// controller, line 2's dialler and its SIP server, the files, the restart of the PC, the status
// page's address and the system clock. It leaves a running Telvarin alone: it only reads the
// settings, and opens the port or binds the page's address only where no other process holds them.
class Commissioning
{
public:
    // Everything the checks reach outside themselves; it must outlive the run.
    struct Platform
    {
        const SettingsStore &store;
        SerialPort &port; // closed, not yet set up
        CapiLibrary &capi;
        const Occupancy &occupancy;
        SystemQueries &system;
        ProgramRunner &runner;
        NetworkReach &network;
    };

    struct Options
    {
        QString App_Pfad; // the program directory
        QString storeFile; // the settings store's file
        QStringList ownPrograms; // the program names of Telvarin's processes
        int listenSeconds = 0; // 0: no listening for a selection
        std::chrono::milliseconds capiTick {1000};
        std::chrono::milliseconds diallerLimit {15000};
        std::chrono::milliseconds networkBound {5000}; // a serial device server's answer
    };

    Commissioning(Platform platform, Options options);

    CheckReport run();

private:
    Platform m_platform;
    Options m_options;
};
