/*
 * Reads Telvarin.ini from the program directory, takes the active profile's name from it and loads
 * that profile file, stopping with a problem at the first step that fails. On success the
 * profile's record length and recognition characters are shown, control characters named.
 */
#include "commissioning/ProfileCheck.h"

#include "common/ControlNames.h"
#include "common/Files.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "intake/RecordProfile.h"

#include <QFileInfo>

ProfileCheck::ProfileCheck(QString App_Pfad)
    : m_appPath(std::move(App_Pfad))
{
}

Finding ProfileCheck::run() const
{
    // A file that yields no content is reported as missing.
    const std::optional<QByteArray> ini =
        readWholeFile(m_appPath + QStringLiteral("/Telvarin.ini"));
    if (!ini)
        return Finding::problem(QStringLiteral("Telvarin.ini fehlt in %1").arg(m_appPath),
            QStringLiteral("die Einstellungen dort anlegen (Vorlage: "
                           "/usr/share/doc/telvarin/examples/Telvarin.ini)"));
    Settings settings;
    // The profile name is taken from whatever this read puts into the settings; an empty name is
    // the next step's problem.
    SettingsFile::read(*ini, settings);
    const QString name = settings.aktives_Profil;
    if (name.isEmpty())
        return Finding::problem(QStringLiteral("Telvarin.ini nennt kein Profil"),
            QStringLiteral("ein Profil lernen (Profile, Geb.Profile lernen) oder in den "
                           "Einstellungen wählen"));
    // The name is a file name relative to the program directory.
    const QString path = m_appPath + u'/' + name;
    if (!QFileInfo(path).isFile())
        return Finding::problem(QStringLiteral("Profil %1 fehlt in %2").arg(name, m_appPath),
            QStringLiteral("das Profil dorthin kopieren oder in den Einstellungen ein vorhandenes "
                           "wählen"));
    RecordProfile profile;
    // load() returning false means that not every item of the profile could be read.
    if (!ProfileFile::load(path, profile))
        return Finding::problem(QStringLiteral("Profil %1 ist nicht vollständig lesbar").arg(name),
            QStringLiteral("das Profil neu lernen oder ersetzen"));
    return Finding::ok(QStringLiteral("%1, Datensatzlänge %2, Erkennung \"%3\"")
                           .arg(name)
                           .arg(profile.Datensatz_Laenge)
                           .arg(withControlNames(profile.Erkennungszeichen)));
}
