/*
 * Writes each settings-dialog control straight into the shared Settings, or into DuplicateWindow
 * for the duplicate switch, so the program uses a change at once. Number fields go through
 * numberEntry16 or numberEntry32 and leave the setting untouched when the conversion fails. Ticks
 * are stored as 1 or 0. Only ok_Click writes the settings file, and the restart test acts on the
 * shared watchdog counter.
 */
#include "tools/SettingsEditor.h"

#include "config/NumberEntry.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "intake/ActiveProfile.h"
#include "intake/DuplicateWindow.h"
#include "platform/OperatorPrompts.h"
#include "supervision/WatchdogCounter.h"

#include <QFileInfo>

#include <algorithm>

namespace {

constexpr int kDoppeltMinutenMin = 2;
constexpr int kDoppeltMinutenMax = 10;
// The counter value from which the minute supervision finds the watchdog expired.
constexpr int kRestartTestCount = 29;

void enter16(qint16 &setting, QStringView text)
{
    // A failed conversion keeps the old value, so a field that is still being typed does not reset
    // its setting.
    if (const auto value = numberEntry16(text))
        setting = *value;
}

qint16 state(bool ticked)
{
    return ticked ? 1 : 0;
}

} // namespace

SettingsEditor::SettingsEditor(Services services)
    : m_s(std::move(services))
{
}

int SettingsEditor::prepareOpening()
{
    // Only an empty data directory is replaced; one that is already set is kept.
    if (m_s.settings.Daten_Pfad.isEmpty())
        m_s.settings.Daten_Pfad = m_s.App_Pfad;
    // Only the shown value is held in range and the setting stays as it is: 0 shows 2, 15 shows 10
    // and 5 shows 5.
    return std::clamp<int>(m_s.settings.Doppelt_Minuten, kDoppeltMinutenMin, kDoppeltMinutenMax);
}

void SettingsEditor::Backup_check(bool ticked)
{
    m_s.settings.Backup_bak = ticked;
}

void SettingsEditor::LL_Bestaetigung(bool ticked)
{
    m_s.settings.LL_Quittung = state(ticked);
}

void SettingsEditor::Doppelte_R(bool ticked)
{
    // This switches the duplicate window itself; no Settings field is written for this tick here.
    m_s.duplicates.setOn(ticked);
}

void SettingsEditor::Doppelt_T(QStringView text)
{
    enter16(m_s.settings.Doppelt_Minuten, text);
}

void SettingsEditor::k_zimmernr(QStringView text)
{
    enter16(m_s.settings.Zimmernr_min, text);
}

void SettingsEditor::g_zimmernr(QStringView text)
{
    enter16(m_s.settings.Zimmernr_max, text);
}

void SettingsEditor::wahlstring_plus(const QString &text)
{
    m_s.settings.Wahl_Zusatz = text;
}

void SettingsEditor::MSN1_(QStringView text)
{
    enter16(m_s.settings.MSN1, text);
}

void SettingsEditor::MSN2_(QStringView text)
{
    enter16(m_s.settings.MSN2, text);
}

void SettingsEditor::Stoe_Ziel(QStringView text)
{
    // The setting holds the decimal text of the number, so the entry's own form is not kept: a
    // conversion that yields 123 stores "123" whatever was typed.
    if (const auto value = numberEntry32(text))
        m_s.settings.Stoer_Ziel = QString::number(*value);
}

void SettingsEditor::Null_vorne(bool ticked)
{
    m_s.settings.Null_vorne = state(ticked);
}

void SettingsEditor::Check_watchdog(bool ticked)
{
    m_s.settings.Watchdog_Ein = state(ticked);
}

void SettingsEditor::Watchdog_Timer(QStringView text)
{
    enter16(m_s.settings.Watchdog_Minuten, text);
}

void SettingsEditor::Check_restart(bool ticked)
{
    m_s.settings.Neustart_Ein = state(ticked);
}

void SettingsEditor::Command2_Click()
{
    const QString question =
        QStringLiteral("Diese Funktion testet in ca. 2 Minuten den autom. Neustart !\n"
                       "(Für den Test muß Watchdog aktiv sein und es darf in den 2 Min. kein "
                       "Gebührensatz anfallen.)\n"
                       "Wählen Sie Ja um dieses zu bestätigen,\n"
                       "Nein um die Funktion abzubrechen.");
    using Button = OperatorPrompts::Button;
    // Only Yes sets the counter; No leaves the watchdog untouched.
    if (m_s.prompts.message(question, OperatorPrompts::Icon::None, {Button::Yes, Button::No})
        == Button::Yes)
        m_s.watchdog.set(kRestartTestCount);
}

std::optional<QString> SettingsEditor::neues_prf_Click()
{
    // The dialog starts at the active profile in the program directory, or at "*.prf" when no
    // profile is set.
    const QString preset = m_s.App_Pfad + u'/'
                           + (m_s.settings.aktives_Profil.isEmpty() ? QStringLiteral("*.prf")
                                                                    : m_s.settings.aktives_Profil);
    const QString chosen =
        m_s.prompts.openFileName(preset, QStringLiteral("Profile (*.prf);;Alle Dateien (*.*)"));
    // Only the file name is kept. A cancelled choice gives an empty name, and nothing changes.
    const QString name = QFileInfo(chosen).fileName();
    if (name.isEmpty())
        return std::nullopt;
    // The profile is loaded from the program directory, whatever directory was browsed.
    m_s.settings.aktives_Profil = name;
    // This is called after the name is set, so the load uses the new profile name.
    m_s.profile.load_click();
    return name;
}

void SettingsEditor::ok_Click()
{
    // A file that cannot be written is not reported: the dialog closes all the same.
    m_s.settingsFile.commit();
}
