#pragma once

#include <QList>
#include <QString>

#include <variant>

class Clock;

// The append-only trace files under the program directory:
//   Protokolle/MMYYYY.csv  monthly protocol file (start, new calls, dial-out outcomes, ...)
//   ESPA_MMYYYY.csv        monthly record file (every recognised record)
//   <MM>_nicht.log         rejected records, named by the month of the last decoded record
// A line's items stand in print zones of 14 characters and the line ends with CR LF.
// Each line opens, appends to and closes its file; the result says whether it was written.
class ProtocolFiles
{
public:
    // A text item is written as it stands; an integer item as " n " (or "-n ").
    using Item = std::variant<QString, int>;

    ProtocolFiles(QString App_Pfad, const Clock &clock);

    // Date, time, then the items, to the current monthly protocol file.
    bool protokol_append(const QList<Item> &items) const;
    // Date, time, room number and record text, to the current monthly record file.
    bool espa_append(const QString &room, const QString &record) const;
    // The record text (a leading LF becomes a space) to the rejected-record log of the month.
    bool nicht_append(const QString &record, const QString &Monat_n) const;

    QString protocolFilePath() const;
    QString recordFilePath() const;

private:
    bool appendDatedLine(const QString &path, const QList<Item> &items) const;

    const QString m_appPath;
    const Clock &m_clock;
};
