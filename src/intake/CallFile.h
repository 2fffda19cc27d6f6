#pragma once

#include "intake/CallMemory.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// One waiting call as a call file keeps it: the room (or fault-target) number, its count of
// unanswered attempts and its identity (0 in a file written before calls had one).
struct StoredCall
{
    QString room;
    qint16 attempts = 0;
    CallId id = 0;
};

// A file of waiting calls in the program directory (last_Calls.txt, last_Calls2.txt, the
// overflow's last_Calls_Ueberlauf.txt): one comma-list line per row, the quoted number, the
// attempt counter and the identity. A call memory's file has a row per slot, an empty number
// for a free one; files without the identity column still load.
class CallFile
{
public:
    explicit CallFile(QString path);

    const QString &path() const { return m_path; }

    // Replaces the file durably with the rows; a file without any call is removed. False when
    // the disk did not take it.
    bool save(const std::vector<StoredCall> &rows) const;

    // The rows of the file (none when there is none). A row that cannot be read, or whose
    // number fails the check, is left out and named in *damaged ("row 3: ..."); the file is
    // then kept as <file>.bad for the technician.
    using NumberCheck = std::function<bool(const QString &number)>;
    std::vector<StoredCall> load(const NumberCheck &acceptable, QStringList *damaged) const;

private:
    const QString m_path;
};
