// Arbitrary bytes as disconnect.dat, the external dialler's end-of-call marker, through line 2's
// reading of it while an attempt runs; and the same bytes as a call file.
//
// Input: the whole input is the file content.
//
// Properties:
// - The reason read is the first value of the content: an unquoted one holds no comma and no
//   line end and has no blanks at its ends, a quoted one holds no double quote.
// - The marker is complete exactly when the content ends with its line end; a call it names
//   is written after its first line end, and is never 0.
// - A marker that names another call than the attempt's never ends the attempt. Any other ends
//   it once, at the next tick when it is complete, else at the fourth (the dialler may still be
//   writing), with the reason read, and as taken exactly when that is "Normal call clearing".
// - Loaded as a call file (every number accepted), the rows saved and loaded again are the
//   same rows.
//
// Every run writes and atomically replaces small files in a temporary program directory; with
// TMPDIR on a RAM disk (TMPDIR=/dev/shm) it runs about fifteen times faster.

#include "FuzzCheck.h"
#include "config/Settings.h"
#include "dialout/DialOutRecords.h"
#include "dialout/DiallerLine.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeProgramStarter.h"
#include "intake/CallFile.h"
#include "journal/ProtocolFiles.h"
#include "journal/RecordList.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

constexpr CallId kCall = 7;

// The program directory of every run. It has no Protokolle folder, so nothing grows from run
// to run.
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

// Line 2's transport with one attempt under way, its run going on.
struct LineTwo
{
    LineTwo()
    {
        line.setEvents({[](CallId) {},
            [this](CallId call, const LineTransport::Outcome &outcome) {
                FUZZ_CHECK(call == kCall && !ended);
                ended = outcome;
            }});
        line.dial(kCall, QStringLiteral("7"));
        FUZZ_CHECK(starter.runs.size() == 1);
    }

    const QString dir = programDirectory();
    FakeClock clock;
    RecordList recordList;
    ProtocolFiles protocolFiles {dir, clock};
    DialOutTrace trace {recordList, protocolFiles, clock};
    FakeProgramStarter starter;
    Settings settings;
    DiallerLine line {dir, starter, trace, settings, clock};
    std::optional<LineTransport::Outcome> ended;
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

void checkMarker(const QByteArray &content, const LineTwoMarkers::EndMarker &marker)
{
    FUZZ_CHECK(marker.complete == content.endsWith('\n'));
    if (!marker.call)
        return;
    FUZZ_CHECK(*marker.call != 0);
    const qsizetype lineEnd = content.indexOf('\n');
    FUZZ_CHECK(lineEnd >= 0);
    FUZZ_CHECK(content.mid(lineEnd + 1).contains(QByteArray::number(*marker.call)));
}

void checkAttemptEnds(const QByteArray &content, const LineTwoMarkers::EndMarker &marker)
{
    LineTwo two;
    writeFile(two.dir + QStringLiteral("/disconnect.dat"), content);
    const bool ours = !marker.call || *marker.call == kCall;
    const int ticksToEnd = marker.complete ? 1 : 4;
    for (int tick = 1; tick <= 6; ++tick) {
        two.line.tick();
        FUZZ_CHECK(two.ended.has_value() == (ours && tick >= ticksToEnd));
    }
    if (ours) {
        FUZZ_CHECK(two.ended->reason == marker.reason);
        FUZZ_CHECK(two.ended->taken == (marker.reason == u"Normal call clearing"));
    }
    two.line.hangUp();
    FUZZ_CHECK(two.starter.runs.first()->terminated);
}

bool sameRows(const std::vector<StoredCall> &a, const std::vector<StoredCall> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t row = 0; row < a.size(); ++row) {
        if (a[row].room != b[row].room || a[row].attempts != b[row].attempts
            || a[row].id != b[row].id)
            return false;
    }
    return true;
}

void checkCallFile(const QByteArray &content)
{
    const QString path = programDirectory() + QStringLiteral("/last_Calls.txt");
    writeFile(path, content);
    const CallFile file(path);
    const auto anyNumber = [](const QString &) { return true; };
    QStringList damaged;
    const std::vector<StoredCall> rows = file.load(anyNumber, &damaged);
    bool anyCall = false;
    for (const StoredCall &row : rows)
        anyCall = anyCall || !row.room.isEmpty();

    FUZZ_CHECK(file.save(rows));
    FUZZ_CHECK(QFile::exists(path) == anyCall);
    if (anyCall)
        FUZZ_CHECK(sameRows(file.load(anyNumber, nullptr), rows));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const LineTwoMarkers::EndMarker marker = LineTwoMarkers::read(content);
    FUZZ_CHECK(marker.reason == checkedReason(content));
    checkMarker(content, marker);
    checkAttemptEnds(content, marker);
    checkCallFile(content);
    return 0;
}
