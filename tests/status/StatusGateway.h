#pragma once

// The core as the program wires it, over fakes, for the tests of the status report and of the
// status page that serves it.

#include "config/Settings.h"
#include "dialout/DialOutLines.h"
#include "fakes/FakeCapiLibrary.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeLoginGate.h"
#include "fakes/FakeProgramStarter.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeSerialPort.h"
#include "intake/CallMemory.h"
#include "intake/Decoder.h"
#include "intake/ReceiveEngine.h"
#include "intake/RecordProfile.h"
#include "intake/SerialLink.h"
#include "journal/CallStatistics.h"
#include "journal/ProtocolFiles.h"
#include "journal/RecordList.h"
#include "status/StatusReport.h"
#include "supervision/WatchdogCounter.h"
#include "support/ShortProfile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace gateway {

inline constexpr quint16 kTaken = 0x3490; // Normal call clearing
inline constexpr quint16 kBusy = 0x3491; // User busy
inline const QByteArray kSelection("\x04"
                                   "1\x05"
                                   "2\x05");

// A CAPI library with a controller that confirms every call.
inline FakeCapiLibrary confirmingController()
{
    FakeCapiLibrary capi;
    capi.confirmConnect = 0;
    return capi;
}

// The core as the program wires it, from the serial port to both dial-out lines, with fakes of
// the port, the CAPI library, the dialler program and the clock, in a temporary program
// directory. Rooms 1 to 499, line 1 dials with prefix 0.
struct Gateway
{
    explicit Gateway(FakeCapiLibrary controller = confirmingController())
        : capi(std::move(controller))
    {
        QDir(dir.path()).mkdir(QStringLiteral("Protokolle"));
        settings.Zimmernr_min = 1;
        settings.Zimmernr_max = 499;
        settings.MSN1 = 21;
        settings.MSN2 = 22;
        settings.Wahl_Zusatz = QStringLiteral("0");
        settings.Stoer_Ziel = QStringLiteral("0");
        decoder.fillMonatsnamen();
        engine.resetBuffer();
        dialOut.start();
        link.Open_com();
    }

    // A call for the room as the nurse-call system sends it: the selection, then the record.
    void call(const QString &room)
    {
        port.deliver(kSelection);
        port.deliver("12 " + room.toLatin1() + " abcd");
    }
    // The network ends line 1's call: the controller's confirmation is fetched at one tick,
    // the end at the next.
    void endLineOne(quint16 reason)
    {
        const quint32 plci = 1 | quint32(++m_confirmed) << 8;
        capi.received << FakeCapiLibrary::disconnectInd(1, 1, plci, reason);
        dialOut.line1().tick();
        dialOut.line1().tick();
    }
    // Line 2 dials the call waiting in memory 2 at its next tick.
    void startLineTwo(const QString &room)
    {
        memory2.Ruf_speichern(room);
        dialOut.line2().tick();
    }
    // The dialler program leaves its end marker, found at line 2's next tick.
    void endLineTwo(const QByteArray &reason)
    {
        QFile marker(dir.filePath(QStringLiteral("disconnect.dat")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write('"' + reason + "\"\r\n");
        marker.close();
        dialOut.line2().tick();
    }

    QJsonObject status() const { return QJsonDocument::fromJson(report.json()).object(); }
    QJsonObject line(int number) const
    {
        return status().value(QStringLiteral("lines")).toArray().at(number - 1).toObject();
    }
    QJsonObject memory(int number) const
    {
        return status().value(QStringLiteral("memories")).toArray().at(number - 1).toObject();
    }

    QTemporaryDir dir;
    FakeClock clock;
    FakePrompts prompts;
    Settings settings;
    TextTable table;
    RecordProfile profile = shortProfile();
    CallMemory memory1;
    CallMemory memory2;
    RecordList recordList;
    ProtocolFiles protocol {dir.path(), clock};
    FakeCapiLibrary capi;
    FakeProgramStarter starter;
    WatchdogCounter watchdog;
    CallStatistics statistics;
    DialOutLines dialOut {{dir.path(), capi, starter, memory1, memory2, recordList, protocol, clock,
        settings, watchdog, statistics}};
    Decoder decoder {{profile, settings, table, memory1, memory2, dialOut, protocol, recordList,
        clock, prompts, statistics}};
    FakeSerialPort port;
    ReceiveEngine engine {{port, profile, settings, decoder}};
    FakeLoginGate login;
    SerialLink link {{port, engine, settings, prompts, login, recordList}};
    StatusReport report {{memory1, memory2, dialOut.line1(), dialOut.line2(), link, watchdog,
        recordList, statistics}};

private:
    quint32 m_confirmed = 0;
};

} // namespace gateway
