/*
 * Reads and writes the three-line profile file by walking two parallel tables of member pointers,
 * one for the starts and one for the lengths, so one loop serves all 18 fields whichever number
 * type each has. load calls the refresh hook after each of the first two lines and then applies
 * the record-length default; serialize writes the same items in the same order.
 */
#include "intake/RecordProfile.h"

#include "common/Files.h"

#include <array>
#include <variant>

namespace {

using Item = std::variant<OptionalNumber RecordProfile::*, qint16 RecordProfile::*>;
using P = RecordProfile;

// The order is the file's column order and pairs with kLengths entry by entry; reordering either
// table changes the layout and misreads existing files.
constexpr std::array<Item, 18> kStarts {
    &P::Nst_,
    &P::Einheiten_,
    &P::Tag_,
    &P::Monat_,
    &P::Jahr_,
    &P::Zeit_Std_,
    &P::Zeit_Min_,
    &P::Zeit_Sec_,
    &P::Nummer_,
    &P::Dauer_Std_,
    &P::Dauer_Min_,
    &P::Dauer_Sec_,
    &P::Betrag_,
    &P::Name_,
    &P::Priv_Gesp_,
    &P::Erkennung_Pos,
    &P::Kostenstelle_,
    &P::Erkenn_ankom_,
};

constexpr std::array<Item, 18> kLengths {
    &P::Nst_E,
    &P::Einheiten_E,
    &P::Tag_E,
    &P::Monat_E,
    &P::Jahr_E,
    &P::Zeit_Std_E,
    &P::Zeit_Min_E,
    &P::Zeit_Sec_E,
    &P::Nummer_E,
    &P::Dauer_Std_E,
    &P::Dauer_Min_E,
    &P::Dauer_Sec_E,
    &P::Betrag_E,
    &P::Name_E,
    &P::Priv_Gesp_E,
    &P::Erkennung_Len,
    &P::Kostenstelle_E,
    &P::Erkenn_ankom_E,
};

constexpr qint16 kDefaultRecordLength = 15;

void readLine(CommaListReader &reader, RecordProfile &profile, const std::array<Item, 18> &items)
{
    for (const Item &item : items) {
        std::visit(
            [&](auto member) {
                // Zeit_Std_, Dauer_Std_, Priv_Gesp_, their lengths and Erkennung_Len are plain
                // qint16 and go through readInt16; the rest are OptionalNumber.
                if constexpr (std::is_same_v<decltype(member), qint16 RecordProfile::*>)
                    reader.readInt16(profile.*member);
                else
                    reader.readOptionalNumber(profile.*member);
            },
            item);
    }
}

void writeLine(
    CommaListWriter &writer, const RecordProfile &profile, const std::array<Item, 18> &items)
{
    for (const Item &item : items) {
        std::visit(
            [&](auto member) {
                if constexpr (std::is_same_v<decltype(member), qint16 RecordProfile::*>)
                    writer.number(profile.*member);
                else
                    writer.optionalNumber(profile.*member);
            },
            item);
    }
    writer.endLine();
}

} // namespace

namespace ProfileFile {

bool load(const QString &path, RecordProfile &profile, const RefreshHook &refresh)
{
    const std::optional<QByteArray> content = readWholeFile(path);
    // A missing file gives an empty reader rather than an early return, so the refresh hooks and
    // the length default still run.
    CommaListReader reader(content.value_or(QByteArray()));
    readLine(reader, profile, kStarts);
    if (refresh)
        refresh();
    readLine(reader, profile, kLengths);
    if (refresh)
        refresh();
    reader.readText(profile.Privat_Kennung);
    reader.readText(profile.Erkennungszeichen);
    reader.readOptionalNumber(profile.Profil_Option);
    reader.readText(profile.Ankommend_Z);
    // Once an item cannot be read, no later one is: the last read tells about all of them.
    const bool allRead = reader.readInt16(profile.Datensatz_Laenge);
    // A stored 0 becomes 15, the same value ReceiveEngine falls back to.
    if (profile.Datensatz_Laenge == 0)
        profile.Datensatz_Laenge = kDefaultRecordLength;
    // A file that exists but is cut short gives true for the file and false for allRead, so the
    // result is false.
    return content.has_value() && allRead;
}

QByteArray serialize(const RecordProfile &profile)
{
    CommaListWriter writer;
    writeLine(writer, profile, kStarts);
    writeLine(writer, profile, kLengths);
    writer.text(profile.Privat_Kennung)
        .text(profile.Erkennungszeichen)
        .optionalNumber(profile.Profil_Option)
        .text(profile.Ankommend_Z)
        .number(profile.Datensatz_Laenge)
        .endLine();
    return writer.content();
}

bool save(const QString &path, const RecordProfile &profile)
{
    return replaceFile(path, serialize(profile));
}

} // namespace ProfileFile
