#pragma once

#include "config/Settings.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDialOut.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeSerialPort.h"
#include "intake/CallLedger.h"
#include "intake/CallMemory.h"
#include "intake/Decoder.h"
#include "intake/DuplicateWindow.h"
#include "intake/ReceiveEngine.h"
#include "intake/RecordProfile.h"
#include "journal/CallStatistics.h"
#include "journal/ProtocolFiles.h"
#include "journal/RecordList.h"

#include <QDir>
#include <QFile>

// The receive path wired as the program wires it (receive engine, decoder, call memories,
// record list, protocol files in a program directory), with fakes for the serial port, the
// dial-out lines, the clock and the operator. Shared by the receive fuzz target and the
// benchmarks. The program directory must exist and hold the folder "Protokolle".
struct IntakeRig
{
    // Records of this layout (1-based positions):
    //   1 recognition "12", 3 month, 5 room number (4), 10 cost centre (8), 20 name (20),
    //   40 incoming-call marker (9).
    static RecordProfile plausibleProfile()
    {
        RecordProfile p;
        p.Erkennung_Pos = 1;
        p.Erkennung_Len = 2;
        p.Erkennungszeichen = QStringLiteral("12");
        p.Einheiten_ = 1; // cut empty
        p.Monat_ = 3; // no length: the month of the clock
        p.Nst_ = 5;
        p.Nst_E = 4;
        p.Kostenstelle_ = 10;
        p.Kostenstelle_E = 8;
        p.Name_ = 20;
        p.Name_E = 20;
        p.Betrag_ = 1; // cut empty
        p.Erkenn_ankom_ = 40;
        p.Erkenn_ankom_E = 9;
        p.Ankommend_Z = QStringLiteral("Panasonic");
        p.Datensatz_Laenge = 15;
        return p;
    }

    static Settings plausibleSettings()
    {
        Settings s;
        s.Daten_Pfad = QStringLiteral("C:\\Ruf");
        s.aktives_Profil = QStringLiteral("anlage.prf");
        s.Passwort = QStringLiteral("8163");
        s.Zimmernr_min = 100;
        s.Zimmernr_max = 499;
        s.Stoer_Ziel = QStringLiteral("499");
        s.MSN1 = 11;
        return s;
    }

    // A record of the plausible layout for the room (1 to 9999), the room number right-aligned
    // in its field.
    static QString record(int room)
    {
        return QStringLiteral("1212%1 Station3  Zimmer %2 Bett 1").arg(room, 4).arg(room);
    }

    static bool prepareProgramDirectory(const QString &App_Pfad)
    {
        return QDir(App_Pfad).mkpath(QStringLiteral("Protokolle"));
    }

    // Removes the protocol, record and rejected-record files written so far.
    static void removeTraceFiles(const QString &App_Pfad)
    {
        for (const QString &path : {App_Pfad, App_Pfad + QStringLiteral("/Protokolle")}) {
            const QDir dir(path);
            for (const QString &name : dir.entryList(QDir::Files))
                QFile::remove(dir.filePath(name));
        }
    }

    explicit IntakeRig(const QString &App_Pfad)
        : protocol(App_Pfad, clock)
        , ledger({App_Pfad, memory1, memory2, recordList, settings, clock})
        , duplicates(settings)
        , decoder({profile, settings, table, ledger, duplicates, dialOut, protocol, recordList,
              clock, prompts, statistics})
        , engine({port, profile, settings, decoder})
    {
        table.Zeichen_Tabelle[1] = QStringLiteral("Bad");
        table.Zahl_Tabelle[1] = QStringLiteral("120");
        table.Zeichen_Tabelle[2] = QStringLiteral("Flur");
        table.Zahl_Tabelle[2] = QStringLiteral("130");
        // As at program start.
        decoder.fillMonatsnamen();
        decoder.Grid_init();
        engine.resetBuffer();
        port.setPortOpen(true);
    }

    RecordProfile profile = plausibleProfile();
    Settings settings = plausibleSettings();
    TextTable table;
    CallMemory memory1;
    CallMemory memory2;
    FakeDialOut dialOut;
    FakeClock clock;
    ProtocolFiles protocol;
    RecordList recordList;
    FakePrompts prompts;
    CallStatistics statistics;
    CallLedger ledger;
    DuplicateWindow duplicates;
    Decoder decoder;
    FakeSerialPort port;
    ReceiveEngine engine;
};
