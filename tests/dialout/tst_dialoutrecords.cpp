#include "dialout/DialOutRecords.h"
#include "fakes/FakeClock.h"
#include "intake/CallMemory.h"
#include "journal/ProtocolFiles.h"
#include "journal/RecordList.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A memory in the compact form "slot:room:counter", one entry per slot that holds a room or a
// counter other than 0.
QStringList describe(const CallMemory &memory)
{
    QStringList entries;
    for (int slot = 0; slot <= CallMemory::kSlots; ++slot) {
        if (!memory.Rufspeicher(slot).isEmpty() || memory.Rufwiederholung(slot) != 0)
            entries << QString::number(slot) + u':' + memory.Rufspeicher(slot) + u':'
                           + QString::number(memory.Rufwiederholung(slot));
    }
    return entries;
}

void fill(CallMemory &memory, const QStringList &entries)
{
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(u':');
        const int slot = parts.at(0).toInt();
        memory.setRufspeicher(slot, parts.at(1));
        memory.setRufwiederholung(slot, static_cast<qint16>(parts.at(2).toInt()));
    }
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

QByteArray freeLines(int count)
{
    return QByteArray("\"\",0\r\n").repeated(count);
}

const QByteArray kNoFile("<missing>");

} // namespace

Q_DECLARE_METATYPE(RecordList::Colour)

class TestDialOutRecords : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void saveWritesTenLinesOrNoFile_data();
    void saveWritesTenLinesOrNoFile();
    void load_data();
    void load();
    void savedMemoryLoadsBack();

    void ausgabeAddsDatedGreyLine_data();
    void ausgabeAddsDatedGreyLine();
    void linesTrimTheListAbove400Rows_data();
    void linesTrimTheListAbove400Rows();
    void outcomeLine_data();
    void outcomeLine();

private:
    QString memoryPath() const { return m_dir->filePath(QStringLiteral("last_Calls2.txt")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    FakeClock m_clock;
    std::unique_ptr<CallMemory> m_memory;
    QStringList m_labels;
};

void TestDialOutRecords::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_clock.current = QDateTime(QDate(2026, 12, 11), QTime(21, 8, 13));
    m_memory = std::make_unique<CallMemory>();
    m_labels = QStringList(CallMemory::kSlots);
    connect(m_memory.get(), &CallMemory::slotChanged, this,
        [this](int slot, const QString &room) { m_labels[slot] = room; });
}

void TestDialOutRecords::saveWritesTenLinesOrNoFile_data()
{
    QTest::addColumn<QStringList>("memory");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("slot 4 holds room 212 with 3 attempts")
        << QStringList {"4:212:3"} << freeLines(4) + "\"212\",3\r\n" + freeLines(5);
    QTest::newRow("first and last slot, a free slot keeps its counter") << QStringList {
        "0:7:0", "1::1", "9:499:29"} << "\"7\",0\r\n\"\",1\r\n" + freeLines(7) + "\"499\",29\r\n";
    QTest::newRow("empty memory leaves no file") << QStringList {} << kNoFile;
    QTest::newRow("counters without rooms leave no file") << QStringList {"3::1"} << kNoFile;
}

void TestDialOutRecords::saveWritesTenLinesOrNoFile()
{
    QFETCH(QStringList, memory);
    QFETCH(QByteArray, file);
    writeFile(memoryPath(), "old content that is longer than the new one\r\n");
    fill(*m_memory, memory);

    CallMemoryFile(memoryPath(), *m_memory).last_calls_save();
    QCOMPARE(readFile(memoryPath()), file);
    const QStringList left = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, file == kNoFile ? QStringList() : QStringList {"last_Calls2.txt"});
}

void TestDialOutRecords::load_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("memory");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("labels"); // "slot:room" of every label that shows a room

    QTest::newRow("no file") << kNoFile << QStringList {} << -1 << QStringList {};
    QTest::newRow("empty file") << QByteArray() << QStringList {} << -1 << QStringList {};
    QTest::newRow("slots 5 and 6")
        << freeLines(5) + "\"15\",0\r\n\"16\",2\r\n" + freeLines(3)
        << QStringList {"5:15:0", "6:16:2"} << 1 << QStringList {"5:15", "6:16"};
    QTest::newRow("all ten slots")
        << QByteArray("\"1\",0\r\n\"2\",0\r\n\"3\",0\r\n\"4\",0\r\n\"5\",0\r\n"
                      "\"6\",0\r\n\"7\",0\r\n\"8\",0\r\n\"9\",0\r\n\"10\",30\r\n")
        << QStringList {"0:1:0", "1:2:0", "2:3:0", "3:4:0", "4:5:0", "5:6:0", "6:7:0", "7:8:0",
               "8:9:0", "9:10:30"}
        << 9 << QStringList {"0:1", "1:2", "2:3", "3:4", "4:5", "5:6", "6:7", "7:8", "8:9", "9:10"};
    QTest::newRow("a free slot keeps its counter")
        << QByteArray("\"\",1\r\n\"8\",4\r\n") << QStringList {"0::1", "1:8:4"} << 0
        << QStringList {"1:8"};
    QTest::newRow("short file stops quietly")
        << QByteArray("\"\",0\r\n\"21\",1\r\n\"22\"") << QStringList {"1:21:1", "2:22:0"} << 1
        << QStringList {"1:21", "2:22"};
    QTest::newRow("unreadable counter stays 0 and stops the reading")
        << QByteArray("\"1\",0\r\n\"2\",x\r\n\"3\",0\r\n") << QStringList {"0:1:0", "1:2:0"} << 1
        << QStringList {"0:1", "1:2"};
    QTest::newRow("counter beyond 16 bits stops the reading")
        << QByteArray("\"1\",70000\r\n\"2\",0\r\n") << QStringList {"0:1:0"} << 0
        << QStringList {"0:1"};
    QTest::newRow("LF line ends, blanks and an unquoted room")
        << QByteArray(" \"31\" , 2\n32,0\n") << QStringList {"0:31:2", "1:32:0"} << 1
        << QStringList {"0:31", "1:32"};
    QTest::newRow("all on one line")
        << QByteArray("\"\",0,\"41\",5,\"42\",0") << QStringList {"1:41:5", "2:42:0"} << 1
        << QStringList {"1:41", "2:42"};
    QTest::newRow("lines after the tenth are ignored")
        << freeLines(9) + "\"50\",0\r\n\"51\",0\r\n"
        << QStringList {"9:50:0"} << 0 << QStringList {"9:50"};
    QTest::newRow("quote left open runs to the end")
        << QByteArray("\"61,0\r\n\"\",0") << QStringList {"0:61,0\r\n:0"} << 0
        << QStringList {"0:61,0\r\n"};
}

void TestDialOutRecords::load()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, memory);
    QFETCH(int, position);
    QFETCH(QStringList, labels);
    if (file != kNoFile)
        writeFile(memoryPath(), file);

    CallMemoryFile(memoryPath(), *m_memory).last_calls_load();
    QCOMPARE(describe(*m_memory), memory);
    QCOMPARE(m_memory->Rufzeiger(), qint16(position));
    QStringList shown;
    for (int slot = 0; slot < CallMemory::kSlots; ++slot) {
        if (!m_labels.at(slot).isEmpty())
            shown << QString::number(slot) + u':' + m_labels.at(slot);
    }
    QCOMPARE(shown, labels);
}

void TestDialOutRecords::savedMemoryLoadsBack()
{
    const QStringList entries {"2:12:0", "3::1", "7:0815:29", "9: 3 :4"};
    fill(*m_memory, entries);
    CallMemoryFile(memoryPath(), *m_memory).last_calls_save();

    CallMemory restored;
    CallMemoryFile(memoryPath(), restored).last_calls_load();
    QCOMPARE(describe(restored), entries);
    QCOMPARE(restored.Rufzeiger(), qint16(2));
}

void TestDialOutRecords::ausgabeAddsDatedGreyLine_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("line");
    QTest::newRow("evening") << QDateTime(QDate(2026, 12, 11), QTime(21, 8, 13))
                             << "Auflegen   11.12.2026   21:08:13";
    QTest::newRow("leading zeros, 24 hours")
        << QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5)) << "Auflegen   02.01.2027   03:04:05";
}

void TestDialOutRecords::ausgabeAddsDatedGreyLine()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, line);
    m_clock.current = now;
    RecordList list;
    ProtocolFiles protocol(m_dir->path(), m_clock);
    DialOutTrace trace(list, protocol, m_clock);
    trace.ausgabe(QStringLiteral("Ruf 1"));
    trace.ausgabe(QStringLiteral("Auflegen"));
    QCOMPARE(list.rowCount(), 3);
    QCOMPARE(list.text(0), QString());
    QCOMPARE(list.text(1), line);
    QCOMPARE(list.colour(1), RecordList::Colour::Grey);
}

void TestDialOutRecords::linesTrimTheListAbove400Rows_data()
{
    QTest::addColumn<bool>("dated"); // ausgabe, else addLine
    QTest::addColumn<int>("dropped"); // addLine's rows dropped above 400
    QTest::addColumn<RecordList::Colour>("colour");
    QTest::addColumn<int>("rowsBefore"); // header included
    QTest::addColumn<int>("rowsAfter");
    using C = RecordList::Colour;
    QTest::newRow("ausgabe below the limit") << true << 0 << C::Grey << 399 << 400;
    QTest::newRow("ausgabe drops one") << true << 0 << C::Grey << 400 << 400;
    QTest::newRow("start line below the limit") << false << 2 << C::Grey << 399 << 400;
    QTest::newRow("start line drops two") << false << 2 << C::Grey << 400 << 399;
    QTest::newRow("fault line is not trimmed") << false << 0 << C::Red << 400 << 401;
}

void TestDialOutRecords::linesTrimTheListAbove400Rows()
{
    QFETCH(bool, dated);
    QFETCH(int, dropped);
    QFETCH(RecordList::Colour, colour);
    QFETCH(int, rowsBefore);
    QFETCH(int, rowsAfter);
    RecordList list;
    for (int row = 1; row < rowsBefore; ++row)
        list.addLine(QString::number(row), RecordList::Colour::Yellow, RecordList::Trim::No);
    ProtocolFiles protocol(m_dir->path(), m_clock);
    DialOutTrace trace(list, protocol, m_clock);

    if (dated)
        trace.ausgabe(QStringLiteral("new"));
    else
        trace.addLine(QStringLiteral("new"), colour, dropped);
    QCOMPARE(list.rowCount(), rowsAfter);
    QVERIFY(list.text(1).startsWith(QStringLiteral("new")));
    QCOMPARE(list.colour(1), colour);
    QCOMPARE(list.text(2), QString::number(rowsBefore - 1));
    const int removed = rowsBefore + 1 - rowsAfter;
    QCOMPARE(list.text(rowsAfter - 1), QString::number(1 + removed)); // the oldest lines went
}

void TestDialOutRecords::outcomeLine_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint16>("abgenommen");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("taken")
        << "212"
        << "Ruf wurde angenommen (Speicher 2)" << qint16(1)
        << QByteArray("11.12.2026    21:08:13      212           Ruf wurde angenommen (Speicher 2)"
                      "          1 \r\n");
    QTest::newRow("ended with another reason")
        << "212"
        << "Ruf 30 x wiederholt" << qint16(2)
        << QByteArray(
               "11.12.2026    21:08:13      212           Ruf 30 x wiederholt          2 \r\n");
    QTest::newRow("not taken, no room")
        << ""
        << "keine Wahlverbindung" << qint16(0)
        << QByteArray(
               "11.12.2026    21:08:13                    keine Wahlverbindung         0 \r\n");
}

void TestDialOutRecords::outcomeLine()
{
    QFETCH(QString, room);
    QFETCH(QString, text);
    QFETCH(qint16, abgenommen);
    QFETCH(QByteArray, line);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Protokolle")));
    RecordList list;
    ProtocolFiles protocol(m_dir->path(), m_clock);
    DialOutTrace(list, protocol, m_clock).protokol_save(room, text, abgenommen);
    QCOMPARE(readFile(protocol.protocolFilePath()), line);
    QCOMPARE(list.rowCount(), 1);
}

TELVARIN_TEST_MAIN(TestDialOutRecords)
#include "tst_dialoutrecords.moc"
