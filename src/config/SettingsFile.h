#pragma once

#include "config/Settings.h"

#include <QByteArray>
#include <QObject>

// Telvarin.ini and Zeichen_Zahl.ini in the program directory: reading them into the settings
// and the text table, and the commit that writes the settings back.
class SettingsFile : public QObject
{
    Q_OBJECT
public:
    SettingsFile(QString App_Pfad, Settings &settings, TextTable &table, QObject *parent = nullptr);

    // Reads both files; a missing file or item keeps the value in force, then the defaults of
    // the password and the fault-report target apply.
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
};
