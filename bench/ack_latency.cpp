// ACK latency of the real program: the time from the last byte of a selection written on the
// nurse-call end of a pseudo-terminal line to the ACK read back there, with the record list
// at its 400-row cap. Prints percentiles; nothing here fails on time.
//
// Each measured selection is followed by a call record, so that the program goes back to
// waiting for the next selection; its second ACK (LL_Quittung 1) shows that the record was
// handled. A record that failed recognition would also end the collecting, but gives no sign
// of when, and a selection arriving before it is handled would be swallowed as record text.

#include "e2e/ProgramRig.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace e2e;

namespace {

constexpr int kFillRecords = 150; // at least 3 list rows each: the list reaches its cap
constexpr int kSamples = 500;
constexpr int kRooms = 499;

// A call to room 1 to 499; the room field is " nnn".
QByteArray record(int i)
{
    return QStringLiteral("12   %1 Bad 4711").arg(1 + i % kRooms, 3, 10, QChar(u'0')).toLatin1();
}

double percentile(const std::vector<double> &sorted, double share)
{
    // Nearest rank: the smallest value with at least this share of the samples at or below it.
    const auto rank =
        static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

// kSamples selections, each followed by a call record and its second ACK, the line idle for
// idleMs before each selection. Latencies in milliseconds; false when an ACK never came.
bool measure(RawLine &line, int idleMs, int &nextRecord, std::vector<double> &milliseconds,
    qsizetype &strayBytes)
{
    using Clock = std::chrono::steady_clock;
    const auto awaitAck = [&] {
        std::optional<char> byte;
        while ((byte = line.readByte()) && *byte != kAck)
            ++strayBytes;
        return byte.has_value();
    };
    milliseconds.reserve(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        QThread::msleep(static_cast<unsigned long>(idleMs));
        strayBytes += line.readPending().size();
        if (!line.write(kSelection))
            return false;
        const auto written = Clock::now();
        if (!awaitAck())
            return false;
        const auto answered = Clock::now();
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(answered - written).count());

        // Back to waiting: a record and its second ACK.
        if (!line.write(record(nextRecord++)) || !awaitAck())
            return false;
    }
    return true;
}

int fail(const char *what, ProgramRig &rig)
{
    std::fprintf(stderr, "ack-latency: %s\n%s\n", what, qPrintable(rig.programOutput()));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ProgramRig rig(QStringLiteral(TELVARIN_PROGRAM));
    if (const QString failure = rig.install({1, 1}); !failure.isEmpty())
        return fail(qPrintable(failure), rig);
    if (const QString failure = rig.startProgram(); !failure.isEmpty())
        return fail(qPrintable(failure), rig);
    if (!waitFor([&] { return rig.ready(); }))
        return fail("the program did not finish its start-up", rig);

    // Fill the record list through the nurse-call sender.
    QStringList arguments {QStringLiteral("--device"), rig.callSystemEnd(),
        QStringLiteral("--ack-timeout-ms"), QString::number(kWaitMs),
        QStringLiteral("--second-ack-ms"), QString::number(kWaitMs)};
    for (int i = 0; i < kFillRecords; ++i)
        arguments << QStringLiteral("--record") << QString::fromLatin1(record(i));
    QProcess sender;
    sender.start(QStringLiteral(TELVARIN_SIM_SENDER), arguments);
    if (!sender.waitForFinished(kWaitMs * 30) || sender.exitCode() != 0)
        return fail("the sender could not fill the record list", rig);
    const auto acknowledged = QString::fromUtf8(sender.readAllStandardOutput())
                                  .count(QStringLiteral("second-ack record="));

    RawLine line;
    if (!line.open(rig.callSystemEnd()))
        return fail("cannot open the line", rig);
    line.readUntilQuiet(500);

    // Right after the second ACK, as a control station goes on; then with the line idle for
    // a moment first, which leaves out what the program still does after a record.
    qsizetype strayBytes = 0;
    std::printf("ACK latency of telvarin over a pseudo-terminal line (socat)\n"
                "record list filled by %d records (%lld second ACKs); %d selections per series,\n"
                "each followed by a call record\n",
        kFillRecords, static_cast<long long>(acknowledged), kSamples);
    int nextRecord = kFillRecords;
    for (const int idleMs : {0, 20}) {
        std::vector<double> sorted;
        if (!measure(line, idleMs, nextRecord, sorted, strayBytes))
            return fail("no ACK in time", rig);
        std::sort(sorted.begin(), sorted.end());
        std::printf("selection %s:\n"
                    "  p50 %8.3f ms\n  p90 %8.3f ms\n  p99 %8.3f ms\n  max %8.3f ms\n",
            idleMs == 0 ? "right after the previous record's second ACK"
                        : "after the line was idle for 20 ms",
            percentile(sorted, 0.50), percentile(sorted, 0.90), percentile(sorted, 0.99),
            sorted.back());
    }
    std::printf("stray bytes: %lld\n", static_cast<long long>(strayBytes));
    rig.program().terminate();
    rig.program().waitForFinished(kWaitMs);
    return 0;
}
