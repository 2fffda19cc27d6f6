#include "config/SettingsFile.h"

#include "common/CommaList.h"
#include "common/Files.h"
#include "platform/SettingsStore.h"

namespace {

const QString kDefaultFaultTarget = QStringLiteral("499");

} // namespace

// The settings, table and store are referenced, not owned, so they must outlive this object.
SettingsFile::SettingsFile(QString App_Pfad, Settings &settings, TextTable &table,
    const SettingsStore &store, QObject *parent)
    : QObject(parent)
    , m_appPath(std::move(App_Pfad))
    , m_settings(settings)
    , m_table(table)
    , m_store(store)
{
}

void SettingsFile::read(const QByteArray &content, Settings &s)
{
    CommaListReader r(content);
    // Once an item is unreadable, that field and every later one keep their previous values.
    r.readBool(s.Backup_bak);
    r.readText(s.Daten_Pfad);
    r.readText(s.aktives_Profil);
    r.readInt16(s.Neustart_Ein);
    r.readInt16(s.Watchdog_Ein);
    r.readText(s.Passwort);
    r.readInt16(s.Zimmernr_max);
    r.readInt16(s.Zimmernr_min);
    r.readText(s.Wahl_Zusatz);
    r.readInt16(s.Listenwahl_1);
    r.readInt16(s.Doppelt_Sperre);
    r.readText(s.Stoer_Ziel);
    r.readInt16(s.Null_vorne);
    r.readInt16(s.MSN1);
    r.readInt16(s.Watchdog_Minuten);
    r.readInt16(s.Listenwahl_2);
    r.readInt16(s.Doppelt_Minuten);
    r.readInt16(s.MSN2);
    r.readInt16(s.LL_Quittung);
}

QByteArray SettingsFile::serialize(const Settings &s)
{
    CommaListWriter w;
    w.boolean(s.Backup_bak)
        .text(s.Daten_Pfad)
        .text(s.aktives_Profil)
        .number(s.Neustart_Ein)
        .number(s.Watchdog_Ein)
        .text(s.Passwort)
        .number(s.Zimmernr_max)
        .number(s.Zimmernr_min)
        .text(s.Wahl_Zusatz)
        .number(s.Listenwahl_1)
        .number(s.Doppelt_Sperre)
        .endLine();
    w.text(s.Stoer_Ziel)
        .number(s.Null_vorne)
        .number(s.MSN1)
        .number(s.Watchdog_Minuten)
        .number(s.Listenwahl_2)
        .number(s.Doppelt_Minuten)
        .number(s.MSN2)
        .number(s.LL_Quittung)
        .endLine();
    return w.content();
}

void SettingsFile::readTable(const QByteArray &content, TextTable &table)
{
    CommaListReader r(content);
    // Pairs beyond the last slot are not read.
    for (int i = 0; i < TextTable::kSlots && !r.atEnd(); ++i) {
        const auto slot = static_cast<std::size_t>(i);
        r.readText(table.Zeichen_Tabelle[slot]);
        r.readText(table.Zahl_Tabelle[slot]);
    }
}

QString SettingsFile::path() const
{
    return m_appPath + QStringLiteral("/Telvarin.ini");
}

void SettingsFile::Load_ini()
{
    // Cleared first so that a password from an earlier load does not survive a file that lacks one
    // or is missing; all other fields do keep their values in that case.
    m_settings.Passwort.clear();
    if (const auto content = readWholeFile(path()))
        read(*content, m_settings);
    if (m_settings.Stoer_Ziel.isEmpty())
        m_settings.Stoer_Ziel = kDefaultFaultTarget;
    if (m_settings.Passwort.isEmpty())
        m_settings.Passwort = m_store.value(kLoginSection, kFactoryPasswordKey);
    if (const auto table = readWholeFile(m_appPath + QStringLiteral("/Zeichen_Zahl.ini")))
        readTable(*table, m_table);
}

bool SettingsFile::commit(QString *error)
{
    // The file holds the password: its owner alone may read it.
    const bool written = replaceFile(path(), serialize(m_settings), FileAccess::OwnerOnly, error);
    // Emitted whether or not the write succeeded.
    emit committed();
    return written;
}
