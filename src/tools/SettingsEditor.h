#pragma once

#include <QString>

#include <optional>

class ActiveProfile;
class OperatorPrompts;
class DuplicateWindow;
class SettingsFile;
class WatchdogCounter;
struct Settings;

// The settings dialog's core (frmEinstellungen): every control writes its setting as soon as it
// changes, so a change is in force at once; OK only writes the settings file. Number entries
// take the value of their text rounded to a whole number; an entry that does not fit its
// setting's width leaves the setting as it is.
class SettingsEditor
{
public:
    struct Services
    {
        QString App_Pfad;
        Settings &settings;
        DuplicateWindow &duplicates; // "doppelte Rufe verhindern" switches it
        SettingsFile &settingsFile;
        ActiveProfile &profile;
        WatchdogCounter &watchdog;
        OperatorPrompts &prompts;
    };

    explicit SettingsEditor(Services services);

    const Settings &settings() const { return m_s.settings; }

    // The opening: the data directory defaults to the program directory. Returns the duplicate
    // window to show, held to 2 to 10 minutes.
    int prepareOpening();

    void Backup_check(bool ticked);
    void LL_Bestaetigung(bool ticked);
    void Doppelte_R(bool ticked);
    void Doppelt_T(QStringView text);
    void k_zimmernr(QStringView text);
    void g_zimmernr(QStringView text);
    void wahlstring_plus(const QString &text);
    void MSN1_(QStringView text);
    void MSN2_(QStringView text);
    void Stoe_Ziel(QStringView text);
    void Null_vorne(bool ticked);
    void Check_watchdog(bool ticked);
    void Watchdog_Timer(QStringView text);
    void Check_restart(bool ticked);

    // "Neustart testen": after the operator's Yes, the watchdog counter stands just below its
    // expiry, so the minute supervision restarts the PC when nothing arrives meanwhile.
    void Command2_Click();
    // "..": the operator chooses a profile file, which becomes the active profile at once;
    // its name, or nothing when the choice was cancelled.
    std::optional<QString> neues_prf_Click();
    // OK: writes the settings file.
    void ok_Click();

private:
    Services m_s;
};
