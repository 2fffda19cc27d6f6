#pragma once

#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeSettingsStore.h"
#include "intake/ActiveProfile.h"
#include "intake/DuplicateWindow.h"
#include "supervision/WatchdogCounter.h"
#include "tools/SettingsEditor.h"

#include <QTemporaryDir>

// The settings, their file and everything the settings dialog acts on, wired as the program
// wires them, in a temporary program directory; the settings store holds the factory password
// 8163.
struct SettingsRig
{
    SettingsRig()
    {
        store.setValue(
            QStringLiteral("Anmeldung"), QStringLiteral("Werkskennwort"), QStringLiteral("8163"));
        settingsFile.Load_ini();
    }

    QString iniPath() const { return dir.filePath(QStringLiteral("Telvarin.ini")); }

    QTemporaryDir dir;
    Settings settings;
    TextTable table;
    FakeSettingsStore store;
    SettingsFile settingsFile {dir.path(), settings, table, store};
    ActiveProfile profile {dir.path(), settings};
    WatchdogCounter watchdog;
    DuplicateWindow duplicates {settings};
    FakePrompts prompts;
    SettingsEditor editor {
        {dir.path(), settings, duplicates, settingsFile, profile, watchdog, prompts}};
};
