#pragma once

#include "intake/RecordProfile.h"

struct Settings;

// The one profile in force, loaded from the program directory under the file name that the
// settings name (aktives_Profil).
class ActiveProfile
{
public:
    ActiveProfile(QString App_Pfad, const Settings &settings);

    const RecordProfile &values() const { return m_profile; }
    RecordProfile &values() { return m_profile; }

    // Loads the profile's file; does nothing at all while no profile is named.
    void load_click();
    // The profile's file, App_Pfad/aktives_Profil.
    QString path() const;
    // Writes the profile to the path, replacing the file; false when that failed.
    bool Profil_schreiben(const QString &path) const;

    // While the teaching dialog is open (Lernen_aktiv) it follows each load through this hook;
    // an empty hook means the dialog is closed.
    void setRefreshHook(ProfileFile::RefreshHook hook) { m_refresh = std::move(hook); }
    bool Lernen_aktiv() const { return static_cast<bool>(m_refresh); }

private:
    const QString m_appPath;
    const Settings &m_settings;
    RecordProfile m_profile;
    ProfileFile::RefreshHook m_refresh;
};
