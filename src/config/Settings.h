#pragma once

#include <QString>

#include <array>

// The operator settings, in the order of the settings file (line 1, then line 2).
struct Settings
{
    bool Backup_bak = false;
    QString Daten_Pfad;
    QString aktives_Profil;
    qint16 Neustart_Ein = 0;
    qint16 Watchdog_Ein = 0;
    QString Passwort;
    qint16 Zimmernr_max = 0;
    qint16 Zimmernr_min = 0;
    QString Wahl_Zusatz;
    qint16 Listenwahl_1 = 0;
    qint16 Doppelt_Sperre = 0;

    QString Stoer_Ziel;
    qint16 Null_vorne = 0;
    qint16 MSN1 = 0;
    qint16 Watchdog_Minuten = 0;
    qint16 Listenwahl_2 = 0;
    qint16 Doppelt_Minuten = 0;
    qint16 MSN2 = 0;
    qint16 LL_Quittung = 0;

    bool operator==(const Settings &) const = default;
};

// Texts that stand for room numbers (Zeichen_Zahl.ini): slot i of Zeichen_Tabelle is a search
// text, slot i of Zahl_Tabelle the room number it stands for.
struct TextTable
{
    static constexpr int kSlots = 201;
    std::array<QString, kSlots> Zeichen_Tabelle;
    std::array<QString, kSlots> Zahl_Tabelle;
};
