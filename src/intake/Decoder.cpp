/*
 * Decodes one record in a fixed order: recognition, room field, name, date fields and cost centre.
 * Every cut validates its position and length. The room number is taken from the digits, or from
 * the text table when the digits fall outside the range. It is then admitted through the ledger,
 * logged and shown. Any DecodeFailure thrown along the way unwinds to new_gebsatz, which flushes
 * the ledger and marks the record not processed. The working fields persist between records; for
 * example, reject uses the month left by the previous record.
 */
#include "intake/Decoder.h"

#include "common/Clock.h"
#include "common/TextValue.h"
#include "config/Settings.h"
#include "intake/CallLedger.h"
#include "intake/DialOut.h"
#include "intake/DuplicateWindow.h"
#include "intake/RecordProfile.h"
#include "journal/CallStatistics.h"
#include "journal/ProtocolFiles.h"
#include "platform/OperatorPrompts.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Ends the decoding of a record on its failure path.
struct DecodeFailure
{
};

// Profile fields are either OptionalNumber, where an absent value gives 0, or plain qint16; both
// reach cut as int.
int num(const OptionalNumber &value)
{
    return numberOr0(value);
}
int num(qint16 value)
{
    return value;
}

constexpr double kFirstTooLargeRoom = 10000;
// Once the list holds kMaxRows + 1 rows, three rows are dropped, leaving kMaxRows - 2.
constexpr int kOverfullRows = RecordList::kMaxRows + 1;
constexpr int kRowsDroppedWhenOverfull = 3;
constexpr qsizetype kShortestLoggedRejection = 6;

const QString kPanasonic = QStringLiteral("Panasonic");

using Colour = RecordList::Colour;
using Trim = RecordList::Trim;

} // namespace

Decoder::Decoder(Services services, QObject *parent)
    : QObject(parent)
    , m_s(services)
{
}

void Decoder::fillMonatsnamen()
{
    m_Monatsnamen = {QString(), QStringLiteral("Januar"), QStringLiteral("Februar"),
        QStringLiteral("März"), QStringLiteral("April"), QStringLiteral("Mai"),
        QStringLiteral("Juni"), QStringLiteral("Juli"), QStringLiteral("August"),
        QStringLiteral("September"), QStringLiteral("Oktober"), QStringLiteral("November"),
        QStringLiteral("Dezember")};
}

QString Decoder::cut(const QString &record, int position, int length) const
{
    // Positions are 1-based, so position 0 or a negative length fails the whole record. A position
    // past the end only gives an empty cut.
    if (position < 1 || length < 0)
        throw DecodeFailure();
    return record.mid(position - 1, length);
}

DecodeResult Decoder::new_gebsatz(const QString &Datensatz)
{
    DecodeResult result;
    try {
        decode(Datensatz, result);
    } catch (const DecodeFailure &) {
        // A call admitted before the failure is kept on disk all the same.
        m_s.ledger.flush();
        m_s.prompts.beep();
        m_s.recordList.addLine(
            QStringLiteral("Datensatz ungültig oder nicht erkannt !"), Colour::Red, Trim::Yes);
        result.Satz_verarbeitet = false;
    }
    return result;
}

void Decoder::decode(const QString &Datensatz, DecodeResult &result)
{
    const RecordProfile &p = m_s.profile;
    const QString recognition = cut(Datensatz, num(p.Erkennung_Pos), num(p.Erkennung_Len));
    emit recognitionFieldShown(recognition);
    // The result is discarded: this cut only checks that the profile's field is valid.
    cut(Datensatz, num(p.Einheiten_), num(p.Einheiten_E));
    const QString incoming = cut(Datensatz, num(p.Erkenn_ankom_), num(p.Erkenn_ankom_E));
    // A record is rejected only when both its recognition mark and its incoming marker differ from
    // the profile's.
    if (recognition != p.Erkennungszeichen && incoming != p.Ankommend_Z) {
        reject(Datensatz);
        return;
    }

    m_Nst_n = cut(Datensatz, num(p.Nst_), num(p.Nst_E));
    m_s.recordList.Analyse_Ausgabe(
        QStringLiteral("Zimmernr. (Pos.%1,%2) : ").arg(num(p.Nst_)).arg(num(p.Nst_E)), m_Nst_n);
    m_Name_n = nameWithoutTail(cut(Datensatz, num(p.Name_), num(p.Name_E)));
    if (num(p.Tag_E) != 0)
        cut(Datensatz, num(p.Tag_), num(p.Tag_E));
    deriveMonth(Datensatz);
    for (const auto &[position, length] :
        {std::pair {num(p.Jahr_), num(p.Jahr_E)}, {num(p.Zeit_Std_), num(p.Zeit_Std_E)},
            {num(p.Zeit_Min_), num(p.Zeit_Min_E)}, {num(p.Zeit_Sec_), num(p.Zeit_Sec_E)}}) {
        if (length != 0)
            cut(Datensatz, position, length);
    }
    m_Kostenst = cut(Datensatz, num(p.Kostenstelle_), num(p.Kostenstelle_E));

    // Digits beyond the length of Zimmernr_max are dropped.
    m_Nst_Ziffern = zeichen_zahl(m_Nst_n);
    // With Null_vorne 0, leading zeros are removed by converting through a number, so "0042"
    // becomes "42"; otherwise "0042" is kept as it is.
    const QString converted = m_s.settings.Null_vorne == 0
                                  ? QString::number(static_cast<int>(textValue(m_Nst_Ziffern)))
                                  : m_Nst_Ziffern;
    m_nst_zahl = converted;
    m_s.recordList.Analyse_Ausgabe(QStringLiteral("NST ->"), m_nst_zahl);
    const double room = textValue(m_nst_zahl);
    // Falls back to the text table when the number lies outside the range, or when its first three
    // characters read as zero, as with "000" in front.
    if (room < m_s.settings.Zimmernr_min || room > m_s.settings.Zimmernr_max
        || textValue(m_nst_zahl.left(3)) == 0) {
        m_nst_zahl = nst_zahl_aus_zeichen(m_Name_n, m_Kostenst);
        if (m_nst_zahl.isEmpty())
            m_nst_zahl = converted;
        m_s.recordList.Analyse_Ausgabe(QStringLiteral("NST aus Text ->"), m_nst_zahl);
    }
    cut(Datensatz, num(p.Betrag_), num(p.Betrag_E));

    // Stays true unless admit replaces it with the flush result, so a record with no room number
    // is still acknowledged.
    m_callOnDisk = true;
    if (textValue(m_nst_zahl) > 0)
        admit(result);
    reportProtocolFailure(m_s.protocol.espa_append(m_nst_zahl, Datensatz), QStringLiteral("ESPA"));
    if (textValue(m_nst_zahl) != 0)
        m_s.recordList.addLine(u' ' + Datensatz, Colour::Yellow, Trim::No);
    else
        m_s.recordList.addLine(
            QStringLiteral("Keine Rufnummer erkannt! --> ") + Datensatz, Colour::Red, Trim::Yes);
    if (incoming == kPanasonic)
        m_s.recordList.setColour(1, Colour::Grey);
    // A call that is not on disk is not acknowledged: the nurse-call system sends it again.
    result.Satz_verarbeitet = m_callOnDisk;
    // Trimming happens after the new line has been added, so the list never stays above kMaxRows.
    if (m_s.recordList.rowCount() >= kOverfullRows) {
        for (int i = 0; i < kRowsDroppedWhenOverfull; ++i)
            m_s.recordList.removeBottomRow();
    }
}

void Decoder::reject(const QString &Datensatz)
{
    m_s.recordList.addLine(Datensatz, Colour::Grey, Trim::Yes);
    // Records shorter than six characters are only shown. A longer one that the rejection protocol
    // cannot take fails the record. The month used is the one left by the previous record, because
    // deriveMonth has not run yet.
    if (Datensatz.size() >= kShortestLoggedRejection
        && !m_s.protocol.nicht_append(Datensatz, m_Monat_n))
        throw DecodeFailure();
}

QString Decoder::nameWithoutTail(QString name)
{
    // The name ends before "..", or after the first character of three blanks in a row.
    const qsizetype dots = name.indexOf(QStringLiteral("..")) + 1;
    // A name that starts with ".." becomes empty.
    if (dots > 1)
        name.truncate(dots - 2);
    else if (dots == 1)
        name.clear();
    const qsizetype blanks = name.indexOf(QStringLiteral("   ")) + 1;
    // For "AB   C" the blanks start at index 2, so truncating to 3 keeps "AB ".
    if (blanks > 1)
        name.truncate(blanks);
    return name;
}

void Decoder::deriveMonth(const QString &Datensatz)
{
    const RecordProfile &p = m_s.profile;
    // Without a month field in the profile, the clock supplies the month, as in "03" and 3.
    if (num(p.Monat_E) == 0) {
        m_Monat_n = m_s.clock.now().toString(QStringLiteral("MM"));
        m_Monat_Nr = static_cast<qint16>(m_s.clock.now().date().month());
        return;
    }
    const double month = roundHalfEven(textValue(cut(Datensatz, num(p.Monat_), num(p.Monat_E))));
    // Any value fits here, including 13 or 0; only showCounterCaption, on an admitted call,
    // rejects months outside 0 to 12.
    if (!fitsInt16(month))
        throw DecodeFailure();
    m_Monat_Nr = static_cast<qint16>(month);
    // Pads to two digits and keeps the sign in front, so 3 gives "03" and -4 gives "-04".
    m_Monat_n = m_Monat_Nr < 0 ? u'-' + QString::number(-m_Monat_Nr).rightJustified(2, u'0')
                               : QString::number(m_Monat_Nr).rightJustified(2, u'0');
}

void Decoder::admit(DecodeResult &result)
{
    const Settings &settings = m_s.settings;
    const double room = textValue(m_nst_zahl);
    // A call counts as a duplicate when the ledger already holds the room or the duplicate window
    // reports it as a repeat.
    bool duplicate = m_s.ledger.holds(m_nst_zahl);
    if (m_s.duplicates.isRepeat(m_nst_zahl)) {
        m_s.recordList.Analyse_Ausgabe(
            QString::number(m_s.duplicates.count())
                + QStringLiteral("<-Time! Ruf wurde mehrfach gesendet ... ->"),
            m_nst_zahl);
        duplicate = true;
    }
    if (duplicate || room >= kFirstTooLargeRoom || room < settings.Zimmernr_min
        || room > settings.Zimmernr_max) {
        // A rejected call still flushes the ledger, so that calls admitted earlier reach the disk
        // before the record is acknowledged.
        m_callOnDisk = m_s.ledger.flush();
        return;
    }

    const LineAvailability lines = m_s.dialOut.lines();
    // Line 1 dials before the call is written: the disk's sync costs the handset nothing, and
    // the record is acknowledged only once the call is on disk.
    const CallLedger::Admitted admitted =
        m_s.ledger.admit(m_nst_zahl, lines, CallLedger::Saving::ByFlush);
    if (admitted.line != 0)
        m_s.statistics.count(admitted.line, CallStatistics::Event::Admitted);
    m_s.recordList.Analyse_Ausgabe(QStringLiteral("Neuer Ruf.. ->"), m_nst_zahl);

    const auto month = static_cast<qint16>(m_s.clock.now().date().month());
    // The counter restarts when the clock's month differs from the month of the last admission.
    // Because m_Monat_last starts at 0, the first admission also starts from 0.
    if (m_Monat_last != month)
        m_Ruf_Zaehler = 0;
    ++m_Ruf_Zaehler;
    showCounterCaption();
    emit callCountChanged(QString::number(m_Ruf_Zaehler));

    if (lines.ringing1 == 0 && admitted.line == 1)
        m_s.dialOut.call_now();
    // The flush result decides whether the record is acknowledged.
    m_callOnDisk = m_s.ledger.flush();
    reportProtocolFailure(
        m_s.protocol.protokol_append({m_nst_zahl, m_Kostenst, QStringLiteral("Neuer Ruf")}),
        QStringLiteral("Protokoll"));
    m_Monat_last = month;
    result.Erkennung_gesehen = true;
}

void Decoder::reportProtocolFailure(bool written, const QString &file)
{
    if (!written)
        m_s.recordList.Analyse_Ausgabe(
            QStringLiteral("Schreibfehler ") + file + QStringLiteral("-Datei ->"), m_nst_zahl);
}

void Decoder::showCounterCaption()
{
    // A failure here comes after ledger.admit; new_gebsatz then flushes the admitted call.
    if (m_Monat_Nr < 0 || m_Monat_Nr > 12)
        throw DecodeFailure();
    emit counterCaptionChanged(
        QStringLiteral("Rufzähler ") + m_Monatsnamen.at(static_cast<std::size_t>(m_Monat_Nr)));
}

QString Decoder::zeichen_zahl(const QString &zeichenfoge) const
{
    // The digit count comes from the magnitude of Zimmernr_max. With a maximum of 250, "A12B345"
    // gives "123".
    const auto maxDigits = QString::number(std::abs(int {m_s.settings.Zimmernr_max})).size();
    QString digits;
    for (const QChar c : zeichenfoge) {
        if (c >= u'0' && c <= u'9' && digits.size() < maxDigits)
            digits += c;
    }
    return digits;
}

QString Decoder::nst_zahl_aus_zeichen(const QString &linie, const QString &bett_nr) const
{
    QString found;
    // Slot 0 is skipped, as are entries with an empty key or a number of 0 or less.
    for (int i = 1; i < TextTable::kSlots; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        const QString &key = m_s.table.Zeichen_Tabelle[slot];
        const QString &number = m_s.table.Zahl_Tabelle[slot];
        if (key.isEmpty() || textValue(number) <= 0)
            continue;
        // A later slot overwrites an earlier one. If keys "ST" in slot 2 and "STA" in slot 5 both
        // match, slot 5's number wins.
        if (linie.contains(key) || bett_nr.contains(key))
            found = number;
    }
    return found;
}

void Decoder::Grid_init()
{
    m_s.recordList.clear();
    emit counterCaptionChanged(
        QStringLiteral("Rufzähler ")
        + m_Monatsnamen.at(static_cast<std::size_t>(std::clamp<qint16>(m_Monat_Nr, 0, 12))));
}
