#pragma once

#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeRecordDecoder.h"
#include "fakes/FakeSerialPort.h"
#include "fakes/FakeSettingsStore.h"
#include "intake/ActiveProfile.h"
#include "intake/ProfileTeaching.h"
#include "intake/ReceiveEngine.h"

#include <QFile>

// The profile teaching with the receive engine, the active profile and the settings file it
// works on, in a program directory given by the test; the active profile is anlage.prf.
struct TeachingRig
{
    // Room at 5 (4), information text at 10 (8), recognition "12" at 1 (2), record length 15.
    static inline const QByteArray kProfile = "5,,,,,0,,,,0,,,,,0,1,10,\r\n"
                                              "4,,,,,0,,,,0,,,,,0,2,8,\r\n"
                                              "\"\",\"12\",,\"\",15\r\n";

    static bool writeProfile(const QString &appPath, const QByteArray &content = kProfile)
    {
        QFile file(appPath + QStringLiteral("/anlage.prf"));
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    explicit TeachingRig(const QString &appPath)
        : settingsFile(appPath, settings, table, store)
        , profile(appPath, settings)
        , engine({port, profile.values(), settings, decoder})
        , teaching({appPath, profile, engine, settings, settingsFile, prompts})
    {
        settings.aktives_Profil = QStringLiteral("anlage.prf");
        profile.load_click();
    }

    // A record arrives on the line after a selection and is decoded.
    void receive(const QString &record)
    {
        engine.geb_to_learn(QStringLiteral("\x04\x31\x05\x32\x05"));
        engine.geb_to_learn(record);
    }

    Settings settings;
    TextTable table;
    FakeSettingsStore store;
    SettingsFile settingsFile;
    ActiveProfile profile;
    FakeSerialPort port;
    FakeRecordDecoder decoder;
    ReceiveEngine engine;
    FakePrompts prompts;
    ProfileTeaching teaching;
};
