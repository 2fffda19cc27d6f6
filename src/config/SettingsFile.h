#pragma once

#include "config/Settings.h"

#include <QByteArray>
#include <QObject>

class SettingsStore;

// Telvarin.ini and Zeichen_Zahl.ini in the program directory: reading them into the settings
// and the text table, and the commit that writes the settings back.
class SettingsFile : public QObject
{
    Q_OBJECT
public:
    // Where the settings store holds the password in force while Telvarin.ini holds none.
    static inline const QString kLoginSection = QStringLiteral("Anmeldung");
    static inline const QString kFactoryPasswordKey = QStringLiteral("Werkskennwort");

    SettingsFile(QString App_Pfad, Settings &settings, TextTable &table, const SettingsStore &store,
        QObject *parent = nullptr);

    // Reads both files; a missing file or item keeps the value in force, then the default of
    // the fault-report target applies. Without a password in Telvarin.ini the factory password
    // of the settings store is in force; without that, no password is (it matches no entry).
    void Load_ini();
    // Writes Telvarin.ini from the settings as they stand (OK_Click), readable by its owner
    // only; false when that failed, with the reason in *error when asked for.
    bool commit(QString *error = nullptr);

    // The settings file, App_Pfad/Telvarin.ini.
    QString path() const;

    static void read(const QByteArray &content, Settings &settings);
    static QByteArray serialize(const Settings &settings);
    static void readTable(const QByteArray &content, TextTable &table);

signals:
    // After every commit, so that views showing settings can follow.
    void committed();

private:
    const QString m_appPath;
    Settings &m_settings;
    TextTable &m_table;
    const SettingsStore &m_store;
};
