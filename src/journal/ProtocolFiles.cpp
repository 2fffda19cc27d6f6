/*
 * Appends lines to the monthly protocol file, the monthly record file and the rejected-record log.
 * The first two paths are rebuilt from the clock's current date on every call, so a line written
 * after the month changes goes to the new month's file. Dated lines go through appendDatedLine,
 * which puts date and time first, renders each item and lays the items out in 14-character zones
 * before appendToFile adds the line with CR LF. Rejected records skip the date, the zones and the
 * clock, and take their month from the caller.
 */
#include "journal/ProtocolFiles.h"

#include "common/Clock.h"
#include "common/Files.h"

#include <algorithm>

namespace {

QByteArray render(const ProtocolFiles::Item &item)
{
    if (const auto *text = std::get_if<QString>(&item))
        return text->toLatin1();
    const int value = std::get<int>(item);
    // A non-negative integer gets a leading space so that it is as wide as a negative one with its
    // minus: 7 becomes " 7 " and -7 becomes "-7 ".
    return (value < 0 ? QByteArray::number(value) : ' ' + QByteArray::number(value)) + ' ';
}

// Items stand in print zones of 14 characters: each further item starts at the first zone
// start that lies after the previous item's start and after everything written so far, so
// short items line up in columns and an empty item keeps its zone.
constexpr qsizetype kZoneWidth = 14;

QByteArray joinInZones(const QList<QByteArray> &items)
{
    QByteArray line;
    qsizetype previousStart = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0) {
            // afterText rounds the written length up to a multiple of 14. With a 10-character date
            // and an 8-character time, the time starts at max(14, 14) = 14 and the line is 22
            // long. The next item starts at max(28, 28) = 28. A 20-character item there ends at
            // 48, so the item after it starts at max(42, 56) = 56.
            const qsizetype afterText = (line.size() + kZoneWidth - 1) / kZoneWidth * kZoneWidth;
            const qsizetype start = std::max(previousStart + kZoneWidth, afterText);
            line.append(start - line.size(), ' ');
            previousStart = start;
        }
        line += items[i];
    }
    return line;
}

QString monthAndYear(const QDate &date)
{
    // Zero-padded month followed by the four-digit year, taken from whatever date the caller
    // passes.
    return date.toString(QStringLiteral("MMyyyy"));
}

} // namespace

ProtocolFiles::ProtocolFiles(QString App_Pfad, const Clock &clock)
    : m_appPath(std::move(App_Pfad))
    , m_clock(clock)
{
}

QString ProtocolFiles::protocolFilePath() const
{
    return m_appPath + QStringLiteral("/Protokolle/") + monthAndYear(m_clock.now().date())
           + QStringLiteral(".csv");
}

QString ProtocolFiles::recordFilePath() const
{
    return m_appPath + QStringLiteral("/ESPA_") + monthAndYear(m_clock.now().date())
           + QStringLiteral(".csv");
}

bool ProtocolFiles::appendDatedLine(const QString &path, const QList<Item> &items) const
{
    // The clock is read once so that the date and the time in the line come from the same instant.
    const QDateTime now = m_clock.now();
    QList<QByteArray> rendered {now.date().toString(QStringLiteral("dd.MM.yyyy")).toLatin1(),
        now.time().toString(QStringLiteral("HH:mm:ss")).toLatin1()};
    for (const Item &item : items)
        rendered.append(render(item));
    return appendToFile(path, joinInZones(rendered) + "\r\n");
}

bool ProtocolFiles::protokol_append(const QList<Item> &items) const
{
    return appendDatedLine(protocolFilePath(), items);
}

bool ProtocolFiles::espa_append(const QString &room, const QString &record) const
{
    return appendDatedLine(recordFilePath(), {room, record});
}

bool ProtocolFiles::nicht_append(const QString &record, const QString &Monat_n) const
{
    QByteArray line = record.toLatin1();
    // toLatin1 turns characters outside Latin-1 into '?'. Only the first character is checked: a
    // record starting with LF still gets one line in the log.
    if (line.startsWith('\n'))
        line[0] = ' ';
    // The month part of the name is the caller's Monat_n, not the clock's month.
    return appendToFile(m_appPath + u'/' + Monat_n + QStringLiteral("_nicht.log"), line + "\r\n");
}
