#pragma once

#include "intake/RecordDecoder.h"
#include "journal/RecordList.h"

#include <QObject>

#include <array>

class CallLedger;
class CallStatistics;
class Clock;
class DialOut;
class DuplicateWindow;
class OperatorPrompts;
class ProtocolFiles;
struct RecordProfile;
struct Settings;
struct TextTable;

// Takes a record apart by the active profile, decides whether it comes from the nurse-call
// system, derives the room number, suppresses repeated calls, admits new calls into the ledger
// (stored on disk before the decoder returns, so before the record is acknowledged), starts
// line 1 when it is idle, counts the calls of the month and writes the record list and the
// protocol files. A protocol file that cannot be written is told, and never costs a call.
class Decoder : public QObject, public RecordDecoder
{
    Q_OBJECT
public:
    struct Services
    {
        const RecordProfile &profile;
        const Settings &settings;
        const TextTable &table;
        CallLedger &ledger;
        DuplicateWindow &duplicates;
        DialOut &dialOut;
        const ProtocolFiles &protocol;
        RecordList &recordList;
        const Clock &clock;
        OperatorPrompts &prompts;
        CallStatistics &statistics; // counts the calls admitted into each memory
    };

    explicit Decoder(Services services, QObject *parent = nullptr);

    // Decodes one record. Any failure on the way ends the decoding with a beep and the red line
    // "Datensatz ungültig oder nicht erkannt !"; the record then counts as not processed.
    DecodeResult new_gebsatz(const QString &Datensatz) override;

    // Keeps the digits of the text, at most as many as Zimmernr_max has (Nst_Ziffern).
    QString zeichen_zahl(const QString &zeichenfoge) const;
    // The room number that the text table gives for the texts, or empty; the last match wins.
    QString nst_zahl_aus_zeichen(const QString &linie, const QString &bett_nr) const;
    // Record list back to its header row; the counter caption without a month.
    void Grid_init();
    // The month names of the counter caption, January to December as entries 1 to 12.
    void fillMonatsnamen();

    int Ruf_Zaehler() const { return m_Ruf_Zaehler; }
    const QString &Monat_n() const { return m_Monat_n; }
    const QString &nst_zahl() const { return m_nst_zahl; }

signals:
    void recognitionFieldShown(const QString &field); // box akt_Erkenn_
    void counterCaptionChanged(const QString &caption); // box Rufzaehler_(0)
    void callCountChanged(const QString &count); // box Erfaßt_

private:
    void decode(const QString &Datensatz, DecodeResult &result);
    void reject(const QString &Datensatz);
    void deriveMonth(const QString &Datensatz);
    static QString nameWithoutTail(QString name);
    void admit(DecodeResult &result);
    // An analysis line when a protocol file did not take its line.
    void reportProtocolFailure(bool written, const QString &file);
    void showCounterCaption();
    QString cut(const QString &record, int position, int length) const;

    Services m_s;

    // Working fields of the record being decoded.
    QString m_Nst_n;
    QString m_Name_n;
    QString m_Kostenst;
    QString m_Monat_n;
    QString m_Nst_Ziffern;
    QString m_nst_zahl;

    // The calls of the record being decoded are on disk (none: true).
    bool m_callOnDisk = true;
    qint16 m_Monat_Nr = 0;
    qint16 m_Monat_last = 0;
    int m_Ruf_Zaehler = 0;
    std::array<QString, 13> m_Monatsnamen;
};
