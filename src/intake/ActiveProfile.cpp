/*
 * Builds the active profile's path from the program path and the settings' current file name on
 * each call, loads it through ProfileFile with the teaching hook, and saves to any path.
 */
#include "intake/ActiveProfile.h"

#include "config/Settings.h"

ActiveProfile::ActiveProfile(QString App_Pfad, const Settings &settings)
    : m_appPath(std::move(App_Pfad))
    , m_settings(settings)
{
}

void ActiveProfile::load_click()
{
    if (m_settings.aktives_Profil.isEmpty())
        return;
    ProfileFile::load(path(), m_profile, m_refresh);
}

QString ActiveProfile::path() const
{
    return m_appPath + u'/' + m_settings.aktives_Profil;
}

bool ActiveProfile::Profil_schreiben(const QString &path) const
{
    return ProfileFile::save(path, m_profile);
}
