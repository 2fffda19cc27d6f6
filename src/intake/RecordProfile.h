#pragma once

#include "common/CommaList.h"

#include <QString>

#include <functional>

// Where each field of a nurse-call record lies (1-based start and length), which text marks a
// record as valid, which characters mark an incoming call and how long a complete record is.
// Field starts end in '_', their lengths add 'E'. Fields the decoder does not read (call-charge
// fields) are carried so that profile files keep their layout.
struct RecordProfile
{
    OptionalNumber Nst_, Einheiten_, Tag_, Monat_, Jahr_;
    qint16 Zeit_Std_ = 0;
    OptionalNumber Zeit_Min_, Zeit_Sec_, Nummer_;
    qint16 Dauer_Std_ = 0;
    OptionalNumber Dauer_Min_, Dauer_Sec_, Betrag_, Name_;
    qint16 Priv_Gesp_ = 0;
    OptionalNumber Erkennung_Pos, Kostenstelle_, Erkenn_ankom_;

    OptionalNumber Nst_E, Einheiten_E, Tag_E, Monat_E, Jahr_E;
    qint16 Zeit_Std_E = 0;
    OptionalNumber Zeit_Min_E, Zeit_Sec_E, Nummer_E;
    qint16 Dauer_Std_E = 0;
    OptionalNumber Dauer_Min_E, Dauer_Sec_E, Betrag_E, Name_E;
    qint16 Priv_Gesp_E = 0;
    qint16 Erkennung_Len = 0;
    OptionalNumber Kostenstelle_E, Erkenn_ankom_E;

    QString Privat_Kennung;
    QString Erkennungszeichen;
    OptionalNumber Profil_Option;
    QString Ankommend_Z;
    qint16 Datensatz_Laenge = 0;

    bool operator==(const RecordProfile &) const = default;
};

// The profile file: three comma-list lines (the 18 starts, the 18 lengths, then
// Privat_Kennung, Erkennungszeichen, Profil_Option, Ankommend_Z, Datensatz_Laenge).
namespace ProfileFile {

// Called after the starts and again after the lengths have been read, so that an open
// teaching dialog can follow the values.
using RefreshHook = std::function<void()>;

// Reads the file's items into the profile; values whose items cannot be read keep what they
// had. The record length becomes 15 when it is 0 afterwards, also when the file is missing.
// True when the file was read and every item in it.
bool load(const QString &path, RecordProfile &profile, const RefreshHook &refresh = {});

QByteArray serialize(const RecordProfile &profile);

// Replaces the file with the profile's three lines; false when it cannot be written.
bool save(const QString &path, const RecordProfile &profile);

} // namespace ProfileFile
