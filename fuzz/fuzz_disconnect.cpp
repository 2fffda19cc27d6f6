// Arbitrary bytes as disconnect.dat, the external dialler's end-of-call marker, through line 2's
// reading of it while a call rings; and the same bytes as a call-memory file.
//
// Input: the whole input is the file content.
//
// Properties:
// - The reason read is the first value of the content: an unquoted one holds no comma and no
//   line end and has no blanks at its ends, a quoted one holds no double quote.
// - The ringing call ends at the next tick when the content ends with its line end, else at
//   the fourth (the dialler may still be writing), with the trace line that names that reason. It
//   counts as taken exactly when the reason is "Normal call clearing": then its slot is free
//   and the watchdog counter is back at 0; otherwise the call waits with one attempt more and
//   the counter has risen by 3.
// - Loaded as a call memory, the content leaves the write position at the number of occupied
//   slots minus 1 and slot 10 free; saving and loading that memory again gives it back
//   unchanged whenever its room numbers can be written.
//
// Every run writes and atomically replaces small files in a temporary program directory; with
// TMPDIR on a RAM disk (TMPDIR=/dev/shm) it runs about fifteen times faster.

#include "FuzzCheck.h"
#include "RoundTrip.h"
#include "config/Settings.h"
#include "dialout/DialOutRecords.h"
#include "dialout/LineTwoDialer.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeProgramStarter.h"
#include "intake/CallMemory.h"
#include "journal/CallStatistics.h"
#include "journal/ProtocolFiles.h"
#include "journal/RecordList.h"
#include "supervision/WatchdogCounter.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

// The program directory of every run. It has no Protokolle folder, so the outcome lines are
// lost as with a missing folder and nothing grows from run to run.
const QString &programDirectory()
{
    static const QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
}

struct LineTwo
{
    const QString dir = programDirectory();
    FakeClock clock;
    RecordList recordList;
    ProtocolFiles protocolFiles {dir, clock};
    CallMemory memory2;
    CallMemoryFile memoryFile {dir + QStringLiteral("/last_Calls2.txt"), memory2};
    DialOutTrace trace {recordList, protocolFiles, clock};
    FakeProgramStarter starter;
    Settings settings;
    WatchdogCounter watchdog;
    QString letzter_Ruf;
    CallStatistics statistics;
    LineTwoDialer dialer {
        {dir, starter, memory2, memoryFile, trace, settings, watchdog, letzter_Ruf, statistics}};
};

QString checkedReason(const QByteArray &content)
{
    const QString reason = LineTwoMarkers::reasonOf(content);
    const QByteArray bytes = reason.toLatin1();
    FUZZ_CHECK(QString::fromLatin1(bytes) == reason && content.contains(bytes));
    qsizetype first = 0;
    while (first < content.size() && (content.at(first) == ' ' || content.at(first) == '\t'))
        ++first;
    if (first < content.size() && content.at(first) == '"') {
        FUZZ_CHECK(!bytes.contains('"'));
    } else {
        FUZZ_CHECK(!bytes.contains(',') && !bytes.contains('\r') && !bytes.contains('\n'));
        FUZZ_CHECK(bytes.trimmed() == bytes);
    }
    return reason;
}

void checkRingingCallEnds(const QByteArray &content, const QString &reason)
{
    LineTwo line;
    line.memory2.Ruf_speichern(QStringLiteral("7"));
    line.dialer.tick();
    FUZZ_CHECK(line.starter.starts.size() == 1 && line.dialer.aktiver_Ruf2() == u"7");

    writeFile(line.dir + QStringLiteral("/disconnect.dat"), content);
    const int ticksToEnd = content.endsWith('\n') ? 1 : 4;
    for (int tick = 1; tick < ticksToEnd; ++tick) {
        line.dialer.tick();
        FUZZ_CHECK(line.dialer.aktiver_Ruf2() == u"7");
    }
    line.dialer.tick();
    FUZZ_CHECK(line.dialer.aktiver_Ruf2().isEmpty());
    // Rows, newest first: the hang-up, the end of the call, the start.
    FUZZ_CHECK(line.recordList.rowCount() == 4);
    FUZZ_CHECK(line.recordList.text(2).startsWith(
        QStringLiteral("Ruf  7   Verbindung wurde beendet: ") + reason + QStringLiteral("   ")));
    const bool taken = reason == u"Normal call clearing";
    FUZZ_CHECK(line.memory2.Rufspeicher(0).isEmpty() == taken);
    FUZZ_CHECK(line.memory2.Rufwiederholung(0) == (taken ? 0 : 1));
    FUZZ_CHECK(line.watchdog.Watchdog_Zaehler() == (taken ? 0 : 3));
}

bool sameSlots(const CallMemory &a, const CallMemory &b)
{
    for (int slot = 0; slot <= CallMemory::kSlots; ++slot) {
        if (a.Rufspeicher(slot) != b.Rufspeicher(slot)
            || a.Rufwiederholung(slot) != b.Rufwiederholung(slot))
            return false;
    }
    return true;
}

void checkCallMemoryFile(const QByteArray &content)
{
    const QString path = programDirectory() + QStringLiteral("/last_Calls.txt");
    writeFile(path, content);
    CallMemory memory;
    CallMemoryFile file(path, memory);
    file.last_calls_load();

    int occupied = 0;
    bool writable = true;
    for (int slot = 0; slot < CallMemory::kSlots; ++slot) {
        const QString &room = memory.Rufspeicher(slot);
        occupied += room.isEmpty() ? 0 : 1;
        writable = writable && survivesWriting({&room});
    }
    FUZZ_CHECK(memory.Rufzeiger() == occupied - 1);
    FUZZ_CHECK(memory.Rufspeicher(CallMemory::kSlots).isEmpty());
    FUZZ_CHECK(memory.Rufwiederholung(CallMemory::kSlots) == 0);
    if (!writable)
        return;

    file.last_calls_save();
    FUZZ_CHECK(QFile::exists(path) == (occupied > 0));
    CallMemory again;
    CallMemoryFile(path, again).last_calls_load();
    if (occupied > 0)
        FUZZ_CHECK(sameSlots(memory, again));
    else
        FUZZ_CHECK(sameSlots(CallMemory(), again));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    checkRingingCallEnds(content, checkedReason(content));
    checkCallMemoryFile(content);
    return 0;
}
