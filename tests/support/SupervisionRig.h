#pragma once

// The minute tick with everything it reads and drives, wired as the composition root wires
// it, with fakes at the platform's edges: the receive engine and the decoder on a fake serial
// port, both dial-out lines on a CAPI library that can answer like a controller and a program
// starter that starts nothing, the operator login, the tray alarm, the record list and the
// protocol files in the program directory, a restart that only counts, and a fake clock.
// Shared by the minute tick's tests and the soak benchmark.

#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "dialout/DialOutLines.h"
#include "fakes/FakeCapiLibrary.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeLoginDialog.h"
#include "fakes/FakeProgramStarter.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeSerialPort.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeSystemRestart.h"
#include "fakes/FakeTrayIcon.h"
#include "intake/CallLedger.h"
#include "intake/CallMemory.h"
#include "intake/Decoder.h"
#include "intake/DuplicateWindow.h"
#include "intake/ReceiveEngine.h"
#include "intake/RecordProfile.h"
#include "journal/CallStatistics.h"
#include "journal/ProtocolFiles.h"
#include "journal/RecordList.h"
#include "lifecycle/MinuteTick.h"
#include "supervision/LoginCodes.h"
#include "supervision/OperatorLogin.h"
#include "supervision/ProgramEnd.h"
#include "supervision/TrayAlarm.h"
#include "supervision/WatchdogCounter.h"

#include <QDir>

struct SupervisionRig
{
    // Makes the folder Protokolle and starts the dial-out lines. The work factor of password
    // hashes is low, so that a login takes no time.
    explicit SupervisionRig(const QString &App_Pfad)
        : settingsFile(App_Pfad, settings, table, store)
        , protocol(App_Pfad, clock)
        , ledger({App_Pfad, memory1, memory2, recordList, settings, clock})
        , duplicates(settings)
        , dialOut({App_Pfad, capi, starter, ledger, recordList, protocol, clock, settings, watchdog,
              duplicates, statistics})
        , decoder({profile, settings, table, ledger, duplicates, dialOut, protocol, recordList,
              clock, prompts, statistics})
        , engine({port, profile, settings, decoder})
        , codes(store)
        , login({settings, settingsFile, codes, prompts, dialog, end, 1000})
        , alarm({watchdog, tray, prompts})
        , tick({settings, duplicates, watchdog, engine, dialOut, login, alarm, recordList, protocol,
              clock, restart})
    {
        QDir(App_Pfad).mkdir(QStringLiteral("Protokolle"));
        ledger.load();
        dialOut.start();
        // As at start-up.
        decoder.fillMonatsnamen();
        decoder.Grid_init();
        engine.resetBuffer();
        engine.setErkennung_gesehen(true);
        port.setPortOpen(true);
    }

    // The controller reports that a handset answered line 1's current call; line 1 fetches it
    // at its next tick.
    void answerLineOneCall()
    {
        const CapiBinding &binding = dialOut.capiLine().capi();
        capi.received << FakeCapiLibrary::connectActiveInd(
            quint16(binding.Capi_ApplID()), 1, static_cast<quint32>(binding.callPlci()));
    }
    // The controller reports the end of line 1's current call with the reason; line 1 fetches
    // it at its next tick.
    void endLineOneCall(quint16 reason)
    {
        const CapiBinding &binding = dialOut.capiLine().capi();
        capi.received << FakeCapiLibrary::disconnectInd(
            quint16(binding.Capi_ApplID()), 1, static_cast<quint32>(binding.callPlci()), reason);
    }

    Settings settings;
    TextTable table;
    RecordProfile profile;
    FakeSettingsStore store;
    SettingsFile settingsFile;
    FakeClock clock;
    ProtocolFiles protocol;
    RecordList recordList;
    CallMemory memory1;
    CallMemory memory2;
    CallLedger ledger;
    DuplicateWindow duplicates;
    WatchdogCounter watchdog;
    CallStatistics statistics;
    FakeCapiLibrary capi;
    FakeProgramStarter starter;
    DialOutLines dialOut;
    FakePrompts prompts;
    FakeSerialPort port;
    Decoder decoder;
    ReceiveEngine engine;
    LoginCodes codes;
    FakeLoginDialog dialog;
    ProgramEnd end;
    OperatorLogin login;
    FakeTrayIcon tray;
    TrayAlarm alarm;
    FakeSystemRestart restart;
    MinuteTick tick;
};
