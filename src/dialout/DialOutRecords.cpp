/*
 * Writes the dialers' trace lines to the record list, timed by the injected clock. It also passes
 * analysis lines on and appends call outcomes to the protocol files.
 */
#include "dialout/DialOutRecords.h"

#include "common/Clock.h"
#include "journal/ProtocolFiles.h"

DialOutTrace::DialOutTrace(
    RecordList &recordList, const ProtocolFiles &protocol, const Clock &clock)
    : m_recordList(recordList)
    , m_protocol(protocol)
    , m_clock(clock)
{
}

void DialOutTrace::ausgabe(const QString &art)
{
    const QDateTime now = m_clock.now();
    const QString spacer = QStringLiteral("   ");
    // Trims one row, so a full list keeps its size.
    addLine(art + spacer + now.date().toString(QStringLiteral("dd.MM.yyyy")) + spacer
                + now.time().toString(QStringLiteral("HH:mm:ss")),
        RecordList::Colour::Grey, 1);
}

void DialOutTrace::addLine(const QString &text, RecordList::Colour colour, int rowsDroppedAbove400)
{
    m_recordList.addLine(text, colour, RecordList::Trim::No);
    // Trimming starts only once the list exceeds kMaxRows: a list at 401 rows after adding, given
    // 2, is left with 399.
    if (m_recordList.rowCount() <= RecordList::kMaxRows)
        return;
    for (int drop = 0; drop < rowsDroppedAbove400; ++drop)
        m_recordList.removeBottomRow();
}

void DialOutTrace::Analyse_Ausgabe(const QString &label, const QString &value)
{
    m_recordList.Analyse_Ausgabe(label, value);
}

void DialOutTrace::protokol_save(const QString &Zimmernr, const QString &text, qint16 abgenommen)
{
    m_protocol.protokol_append({Zimmernr, text, int {abgenommen}});
}
