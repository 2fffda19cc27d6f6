// Dial-out latency of the real program: the time from the last byte of a call record written
// on the nurse-call end of a pseudo-terminal line to the CONNECT_REQ for that call arriving at
// the CAPI controller simulator through the real libcapi20. Prints percentiles; nothing here
// fails on time.
//
// The end of the span is the moment the simulator's log line "recv CONNECT_REQ ..." is read
// here from its standard output, so the span includes the simulator's handling of the frame
// and the trip of its log line through the pipe. Each call is new and finds line 1 idle, so
// the program dials it at once: every call is taken and ended by the simulator at once
// (DISCONNECT_IND, Reason 0x3490), and the next record waits for the call's protocol line.
// Rooms are all different, so the duplicate-call check and the call memory never hold one back.

#include "e2e/ProgramRig.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace e2e;

namespace {

constexpr int kCalls = 200;

// A call to room 1 + i (at most 499); the room field is " nnn".
QByteArray record(int i)
{
    return QStringLiteral("12   %1 Bad 4711").arg(1 + i, 3, 10, QChar(u'0')).toLatin1();
}

double percentile(const std::vector<double> &sorted, double share)
{
    // Nearest rank: the smallest value with at least this share of the samples at or below it.
    const auto rank
        = static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

// The called party number of a CONNECT_REQ (the digits behind length and type).
QByteArray calledNumber(const QByteArray &message)
{
    if (message.size() < 16)
        return {};
    const auto length = static_cast<unsigned char>(message[14]);
    return length < 1 ? QByteArray() : message.mid(16, length - 1);
}

bool protocolHoldsEnd(const QString &file, int room)
{
    const QRegularExpression pattern(
        QStringLiteral("\\s%1\\s+Ruf wurde angenommen \\(Speicher 1\\)").arg(room));
    const QStringList lines = linesOf(file);
    return std::any_of(lines.cbegin(), lines.cend(),
        [&](const QString &line) { return pattern.match(line).hasMatch(); });
}

int fail(const char *what, ProgramRig &rig)
{
    std::fprintf(stderr, "connect-latency: %s\n%s\n", what, qPrintable(rig.programOutput()));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    using Clock = CapiSimulator::Clock;
    QCoreApplication app(argc, argv);
    ProgramRig rig(QStringLiteral(TELVARIN_PROGRAM));
    Installation installation;
    installation.MSN1 = 21;
    installation.Watchdog_Minuten = 999; // no watchdog line, no fault report
    if (const QString failure = rig.install(installation); !failure.isEmpty())
        return fail(qPrintable(failure), rig);
    // libcapi20 shares its ApplID table between processes: one of this run's own.
    const auto applId = static_cast<quint16>(100 + QCoreApplication::applicationPid() % 800);
    if (const QString failure = rig.startCapiSimulator(QStringLiteral(TELVARIN_CAPI_SIM), applId,
            {QStringLiteral("conf=0,disconnect=0x3490@0")});
        !failure.isEmpty())
        return fail(qPrintable(failure), rig);
    if (const QString failure = rig.startProgram(); !failure.isEmpty())
        return fail(qPrintable(failure), rig);
    if (!waitFor([&] { return rig.ready(); }))
        return fail("the program did not finish its start-up", rig);
    CapiSimulator &capi = rig.capi();
    if (capi.waitForLine("register ") < 0)
        return fail("the program did not register with CAPI", rig);

    RawLine line;
    if (!line.open(rig.callSystemEnd()))
        return fail("cannot open the line", rig);
    const auto awaitAck = [&] {
        std::optional<char> byte;
        while ((byte = line.readByte()) && *byte != kAck) { }
        return byte.has_value();
    };

    std::vector<double> milliseconds;
    milliseconds.reserve(kCalls);
    qsizetype seen = capi.lines().size();
    for (int i = 0; i < kCalls; ++i) {
        // After a record the program closes its port and opens it again.
        if (!waitFor([&] { return rig.holdsLine(); }))
            return fail("the program did not take its port back", rig);
        line.readPending();
        if (!line.write(kSelection) || !awaitAck())
            return fail("no ACK to the selection", rig);
        const QByteArray call = record(i);
        if (!line.write(call))
            return fail("cannot write the record", rig);
        const auto written = Clock::now();

        const QByteArray room = QByteArray::number(1 + i);
        qsizetype request = -1;
        for (qsizetype from = seen; request < 0;) {
            const qsizetype next = capi.waitForLine("recv CONNECT_REQ ", {}, from);
            if (next < 0)
                return fail("no CONNECT_REQ for the call", rig);
            if (calledNumber(CapiSimulator::message(capi.lines()[next].text)) == room)
                request = next;
            from = next + 1;
        }
        seen = request + 1;
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(capi.lines()[request].arrived - written)
                .count());

        if (!awaitAck())
            return fail("no second ACK", rig);
        if (!waitFor([&] { return protocolHoldsEnd(rig.protocolFile(), 1 + i); }))
            return fail("the call did not end", rig);
    }

    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("record to CONNECT_REQ through telvarin, libcapi20 and telvarin-capi-sim\n"
                "%d calls, each on an idle line 1; measured from the last byte of the record\n"
                "written to the pseudo-terminal line (socat) to the simulator's log line read\n"
                "from its pipe (includes the simulator and the pipe)\n"
                "  p50 %8.3f ms\n  p90 %8.3f ms\n  p99 %8.3f ms\n  max %8.3f ms\n",
        kCalls, percentile(milliseconds, 0.50), percentile(milliseconds, 0.90),
        percentile(milliseconds, 0.99), milliseconds.back());
    rig.program().terminate();
    rig.program().waitForFinished(kWaitMs);
    return 0;
}
