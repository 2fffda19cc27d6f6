// The log transfer of a large capture file through the receive path while the main window is
// shown: how long it takes and how long the event loop is kept from other work at most
// (plain main, prints figures). The capture holds records of the plausible layout for rooms
// 100 to 499 one after the other; it is transferred once with blocks of the port's default
// output buffer size and once with blocks of one record, where every record is decoded.
//   usage: telvarin-replay-window [records]   (default 100000)

#include "IntakeRig.h"
#include "config/SettingsFile.h"
#include "desktop/ReplayPacer.h"
#include "fakes/FakeLoginGate.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeTrayIcon.h"
#include "gui/CancelSendDialog.h"
#include "gui/LoginWindow.h"
#include "gui/MainWindow.h"
#include "intake/ActiveProfile.h"
#include "intake/CallMemoryCommands.h"
#include "intake/SerialLink.h"
#include "lifecycle/Lifecycle.h"
#include "supervision/LoginCodes.h"
#include "supervision/OperatorLogin.h"
#include "supervision/ProgramEnd.h"
#include "tools/LogReplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kDefaultRecords = 100000;
constexpr int kOutBufferSize = 512;
constexpr int kHeartbeatMs = 10;

// The main window over the receive path of IntakeRig, as the composition root wires it.
struct WindowRig
{
    explicit WindowRig(const QString &appPath)
        : rig(appPath)
        , settingsFile(appPath, rig.settings, rig.table, store)
        , profile(appPath, rig.settings)
        , codes(store)
        , login({rig.settings, settingsFile, codes, rig.prompts, loginWindow, end, 1000})
        , link({rig.port, rig.engine, rig.settings, rig.prompts, login, rig.recordList, rig.clock})
        , memoryCommands(appPath, rig.ledger, {rig.prompts, login, rig.dialOut, rig.settings})
        , lifecycle({appPath, rig.settings, settingsFile, profile, rig.memory1, rig.memory2,
              rig.engine, link, rig.port, rig.decoder, rig.protocol, store, rig.prompts, login,
              rig.clock, end, tray})
        , window({rig.recordList, rig.memory1, rig.memory2, rig.decoder, rig.engine, link,
              settingsFile, memoryCommands, login, lifecycle, rig.settings})
    {
    }

    IntakeRig rig;
    FakeSettingsStore store;
    SettingsFile settingsFile;
    ActiveProfile profile;
    LoginCodes codes;
    LoginWindow loginWindow;
    ProgramEnd end;
    OperatorLogin login;
    SerialLink link;
    CallMemoryCommands memoryCommands;
    FakeTrayIcon tray;
    Lifecycle lifecycle;
    MainWindow window;
};

bool writeCapture(const QString &path, int records)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < records; ++i) {
        if (file.write(IntakeRig::record(100 + i % 400).toLatin1()) < 0)
            return false;
    }
    return true;
}

// Runs one transfer on the event loop as the program does and prints its figures.
void transfer(WindowRig &w, const QString &capture, int blockSize, const char *what)
{
    FakeLoginGate gate;
    gate.loggedIn = true;
    LogReplay replay(
        {QFileInfo(capture).path(), w.rig.engine, w.rig.port, gate, w.rig.prompts, blockSize});
    CancelSendDialog dialog(replay, &w.window);
    ReplayPacer pacer(replay);
    QEventLoop loop;
    QObject::connect(&replay, &LogReplay::finished, &loop, &QEventLoop::quit);

    // A heartbeat: the longest time between two of its beats is the longest the window was
    // kept from answering.
    QElapsedTimer sinceBeat;
    qint64 longestGapMs = 0;
    QTimer heartbeat;
    heartbeat.setInterval(kHeartbeatMs);
    QObject::connect(&heartbeat, &QTimer::timeout,
        [&] { longestGapMs = std::max(longestGapMs, sinceBeat.restart()); });

    const int callsBefore = w.rig.decoder.Ruf_Zaehler();
    w.rig.prompts.fileAnswers.enqueue(capture);
    QElapsedTimer elapsed;
    elapsed.start();
    sinceBeat.start();
    heartbeat.start();
    replay.mnuSendText_Click();
    loop.exec();
    const qint64 ms = elapsed.elapsed();
    std::printf("%-28s block %5d bytes: %7.2f s, calls admitted %7d, longest gap of the event "
                "loop %lld ms\n",
        what, blockSize, static_cast<double>(ms) / 1000.0,
        w.rig.decoder.Ruf_Zaehler() - callsBefore, static_cast<long long>(longestGapMs));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int records =
        argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultRecords;
    QTemporaryDir dir;
    if (!dir.isValid() || !IntakeRig::prepareProgramDirectory(dir.path())) {
        std::fprintf(stderr, "no program directory\n");
        return 1;
    }
    const QString capture = dir.filePath(QStringLiteral("capture.log"));
    if (!writeCapture(capture, records)) {
        std::fprintf(stderr, "capture file not written\n");
        return 1;
    }
    const auto recordLength = static_cast<int>(IntakeRig::record(100).size());
    std::printf("capture: %d records of %d characters (%s platform)\n", records, recordLength,
        qPrintable(QApplication::platformName()));

    WindowRig w(dir.path());
    if (qEnvironmentVariableIsEmpty("NOSHOW"))
        w.window.show();
    transfer(w, capture, kOutBufferSize, "output buffer size");
    transfer(w, capture, recordLength, "one record per block");
    return 0;
}
