/*
 * Writes and reads call files as Latin-1 text, one CRLF-ended row per StoredCall. save removes a
 * file that holds no call and otherwise replaces it whole. load checks each line against one fixed
 * form and the caller's number check, and keeps only the rows that pass both. When any row fails,
 * it copies the file aside once.
 */
#include "intake/CallFile.h"

#include "common/Files.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <utility>

CallFile::CallFile(QString path)
    : m_path(std::move(path))
{
}

bool CallFile::save(const std::vector<StoredCall> &rows) const
{
    const bool anyCall = std::any_of(
        rows.cbegin(), rows.cend(), [](const StoredCall &row) { return !row.room.isEmpty(); });
    // Only empty rooms (free slots), or no rows at all: a removed or already absent file counts as
    // saved.
    if (!anyCall)
        return !QFile::exists(m_path) || QFile::remove(m_path);
    QByteArray content;
    for (const StoredCall &row : rows) {
        content += '"' + row.room.toLatin1() + "\"," + QByteArray::number(row.attempts);
        // An identity of 0 writes no third column, the same row form as files from before
        // identities.
        if (row.id != 0)
            content += ',' + QByteArray::number(row.id);
        content += "\r\n";
    }
    return replaceFile(m_path, content);
}

std::vector<StoredCall> CallFile::load(const NumberCheck &acceptable, QStringList *damaged) const
{
    const auto content = readWholeFile(m_path);
    if (!content)
        return {};
    // A row holds exactly: the quoted number, the counter, and optionally the identity.
    static const QString form = QString::fromLatin1(R"re(^"([^"]*)",(\d{1,5})(?:,(\d{1,19}))?$)re");
    static const QRegularExpression rowForm(form);
    std::vector<StoredCall> rows;
    QStringList problems;
    const QList<QByteArray> lines = content->split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Lines split on LF with every CR removed, so CRLF and LF files both read; blank lines are
        // skipped and not reported.
        const QString line = QString::fromLatin1(lines.at(i)).remove(u'\r');
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch match = rowForm.match(line);
        bool countRead = false;
        bool idRead = true;
        StoredCall row;
        if (match.hasMatch()) {
            row.room = match.captured(1);
            const int attempts = match.captured(2).toInt(&countRead);
            // Five digits reach 99999, beyond qint16; a counter above 32767 makes the row count as
            // damaged.
            countRead = countRead && attempts <= std::numeric_limits<qint16>::max();
            row.attempts = static_cast<qint16>(attempts);
            if (match.hasCaptured(3))
                row.id = match.captured(3).toULongLong(&idRead);
        }
        // An empty number is a free slot: it skips the number check and is kept, so later rows
        // keep their slot positions.
        if (!match.hasMatch() || !countRead || !idRead
            || (!row.room.isEmpty() && !acceptable(row.room))) {
            problems << QStringLiteral("Zeile %1: %2").arg(i + 1).arg(line.left(40));
            continue;
        }
        rows.push_back(row);
    }
    if (!problems.isEmpty()) {
        QFile::remove(m_path + QStringLiteral(".bad"));
        QFile::copy(m_path, m_path + QStringLiteral(".bad"));
        if (damaged)
            *damaged = problems;
    }
    return rows;
}
