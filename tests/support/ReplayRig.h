#pragma once

#include "config/Settings.h"
#include "fakes/FakeLoginGate.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeRecordDecoder.h"
#include "fakes/FakeSerialPort.h"
#include "intake/ReceiveEngine.h"
#include "intake/RecordProfile.h"
#include "tools/LogReplay.h"

#include <QFile>
#include <QTemporaryDir>

// The log transfer in front of a receive engine whose decoder records what it is handed, with
// an operator who is logged in and chooses the capture file "ruf.log" of a program directory
// of its own. The recognition string is "12".
struct ReplayRig
{
    explicit ReplayRig(int blockSize)
        : engine({port, profile, settings, decoder})
        , replay({dir.path(), engine, port, login, prompts, blockSize})
    {
        profile.Erkennungszeichen = QStringLiteral("12");
        profile.Datensatz_Laenge = 15;
        login.loggedIn = true;
        port.setPortOpen(true);
        port.events.clear();
    }

    QString capturePath() const { return dir.filePath(QStringLiteral("ruf.log")); }

    // Writes the capture file and starts its transfer; false when the file could not be made.
    bool start(const QByteArray &content)
    {
        QFile file(capturePath());
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
        file.close();
        prompts.fileAnswers.enqueue(capturePath());
        replay.mnuSendText_Click();
        return true;
    }

    // Ticks until the transfer has ended, at most a bound of ticks; whether it has ended.
    bool runToEnd()
    {
        for (int ticks = 0; replay.running() && ticks < kMostTicks; ++ticks)
            replay.tick();
        return !replay.running();
    }

    static constexpr int kMostTicks = 100000;

    QTemporaryDir dir;
    Settings settings;
    RecordProfile profile;
    FakeSerialPort port;
    FakeRecordDecoder decoder;
    FakePrompts prompts;
    FakeLoginGate login;
    ReceiveEngine engine;
    LogReplay replay;
};
