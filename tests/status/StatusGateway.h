#pragma once

// The real core over fakes, for the tests of the status report and of the status page that
// serves it.

#include "app/Core.h"
#include "fakes/FakeCapiLibrary.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeLoginDialog.h"
#include "fakes/FakeProgramStarter.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeSerialPort.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeSystemRestart.h"
#include "fakes/FakeTrayIcon.h"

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

// The real core on fakes of the port, the CAPI library, the dialler program, the settings
// store, the clock and the operator, in a temporary program directory with its settings file
// and a profile of ten-character records (recognition "12" at 1, the room at 4), started as the
// program starts it. Rooms 1 to 499, line 1 dials with prefix 0, line 2 has its own number.
struct Gateway
{
    explicit Gateway(FakeCapiLibrary controller = confirmingController())
        : capi(std::move(controller))
    {
        QVERIFY2(installed, "cannot write the settings file and the profile");
        core.lifecycle.Form_Load({});
    }

    // A call for the room as the nurse-call system sends it: the selection, then the record.
    void call(const QString &room)
    {
        port.deliver(kSelection);
        port.deliver("12 " + room.toLatin1() + " abcd");
    }
    // The network ends line 1's call, answered by a handset first when the call is taken: the
    // controller's confirmation is fetched at one tick, then one message a tick.
    void endLineOne(quint16 reason)
    {
        const quint32 plci = 1 | quint32(++m_confirmed) << 8;
        if (reason == kTaken)
            capi.received << FakeCapiLibrary::connectActiveInd(1, 1, plci);
        capi.received << FakeCapiLibrary::disconnectInd(1, 1, plci, reason);
        dialOut.line1().tick();
        dialOut.line1().tick();
        if (reason == kTaken)
            dialOut.line1().tick();
    }
    // Line 2 dials the call waiting in memory 2 at its next tick.
    void startLineTwo(const QString &room)
    {
        ledger.admitTo(2, room, dialOut.lines());
        dialOut.line2().tick();
    }
    // The dialler program leaves its end marker for the call it was given, found at line 2's
    // next tick.
    void endLineTwo(const QByteArray &reason)
    {
        QFile marker(dir.filePath(QStringLiteral("disconnect.dat")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write(
            '"' + reason + "\"\r\n" + QByteArray::number(dialOut.line2().currentCall()) + "\r\n");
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
    const bool installed = install(dir.path());
    FakeClock clock;
    FakePrompts prompts;
    FakeSerialPort port;
    FakeCapiLibrary capi;
    FakeProgramStarter starter;
    FakeSettingsStore store;
    FakeSystemRestart restart;
    FakeLoginDialog loginDialog;
    FakeTrayIcon tray;
    Core core {dir.path(),
        Core::Platform {port, capi, starter, store, clock, restart, prompts, loginDialog, tray}};
    // The parts the tests drive and read.
    Settings &settings = core.settings;
    DialOutLines &dialOut = core.dialOut;
    CallLedger &ledger = core.ledger;
    RecordList &recordList = core.recordList;
    SerialLink &link = core.link;
    StatusReport &report = core.statusReport;

private:
    // The settings file and the profile the program directory starts with.
    static bool install(const QString &programDir)
    {
        const auto write = [&](const char *name, const QByteArray &content) {
            QFile file(programDir + u'/' + QLatin1String(name));
            return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
        };
        return write("Telvarin.ini", "#FALSE#,\"\",\"short.prf\",0,0,\"8163\",499,1,\"0\",0,0\r\n"
                                     "\"0\",0,21,0,0,0,22,0\r\n")
               && write("short.prf", "4,1,,,,,,,,,,,1,1,,1,1,1\r\n3,0,,,,,,,,,,,0,0,,2,0,0\r\n"
                                     "\"\",\"12\",,\"\",10\r\n");
    }

    quint32 m_confirmed = 0;
};

} // namespace gateway
