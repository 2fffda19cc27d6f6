#include "dialout/DialOutRecords.h"

#include "common/Clock.h"
#include "common/CommaList.h"
#include "common/Files.h"
#include "intake/CallMemory.h"
#include "journal/ProtocolFiles.h"

#include <QFile>

CallMemoryFile::CallMemoryFile(QString path, CallMemory &memory)
    : m_path(std::move(path))
    , m_memory(memory)
{
}

void CallMemoryFile::last_calls_save() const
{
    CommaListWriter writer;
    bool occupied = false;
    for (int slot = 0; slot < CallMemory::kSlots; ++slot) {
        const QString &room = m_memory.Rufspeicher(slot);
        writer.text(room).number(m_memory.Rufwiederholung(slot)).endLine();
        occupied = occupied || !room.isEmpty();
    }
    if (occupied)
        replaceFile(m_path, writer.content());
    else
        QFile::remove(m_path);
}

void CallMemoryFile::last_calls_load()
{
    const auto content = readWholeFile(m_path);
    if (!content)
        return;
    // The reader stops at the end of a short file or at the first item it cannot read: the
    // slots read so far are taken, a counter that cannot be read stays as it was, and the
    // remaining slots stay as they are.
    CommaListReader reader(*content);
    for (int slot = 0; slot < CallMemory::kSlots; ++slot) {
        QString room;
        if (!reader.readText(room))
            return;
        qint16 count = m_memory.Rufwiederholung(slot);
        reader.readInt16(count);
        m_memory.setRufspeicher(slot, room);
        m_memory.setRufwiederholung(slot, count);
        if (!room.isEmpty())
            m_memory.setRufzeiger(static_cast<qint16>(m_memory.Rufzeiger() + 1));
    }
}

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
    addLine(art + spacer + now.date().toString(QStringLiteral("dd.MM.yyyy")) + spacer
                + now.time().toString(QStringLiteral("HH:mm:ss")),
        RecordList::Colour::Grey, 1);
}

void DialOutTrace::addLine(const QString &text, RecordList::Colour colour, int rowsDroppedAbove400)
{
    m_recordList.addLine(text, colour, RecordList::Trim::No);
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
