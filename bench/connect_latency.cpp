// Dial-out latency of the real program: the time from the last byte of a call record written
// on the nurse-call end of a pseudo-terminal line to the CONNECT_REQ for that call arriving at
// the CAPI controller simulator through the real libcapi20. Prints percentiles; nothing here
// fails on time.
//
// The end of the span is the moment the simulator's log line "recv CONNECT_REQ ..." is read
// here from its standard output, so the span includes the simulator's handling of the frame
// and the trip of its log line through the pipe. Each call is new and finds line 1 idle, so
// the program dials it at once: every call is answered and ended by the simulator at once
// (CONNECT_ACTIVE_IND, then DISCONNECT_IND with Reason 0x3490), and the next record waits for
// the call's protocol line.
// Rooms are all different, so the duplicate-call check and the call memory never hold one back.
//
// Two series: the record as soon as the previous call's end is in the protocol file, and
// 200 ms later. The hang-up's DISCONNECT_REQ and DISCONNECT_RESP go out just after that
// protocol line; libcapi20's socket leaves Nagle's algorithm on, so a CONNECT_REQ sent while
// the simulator still holds back its (delayed) ACK of the DISCONNECT_RESP waits for that ACK.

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

constexpr int kDefaultCalls = 200;

// A call to a room from 1 to 499; the room field is " nnn".
QByteArray record(int room)
{
    return QStringLiteral("12   %1 Bad 4711").arg(room, 3, 10, QChar(u'0')).toLatin1();
}

double percentile(const std::vector<double> &sorted, double share)
{
    // Nearest rank: the smallest value with at least this share of the samples at or below it.
    const auto rank =
        static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

bool protocolHoldsEnd(const QString &file, int room)
{
    const QRegularExpression pattern(
        QStringLiteral("\\s%1\\s+Ruf wurde angenommen \\(Speicher 1\\)").arg(room));
    const QStringList lines = linesOf(file);
    return std::any_of(lines.cbegin(), lines.cend(),
        [&](const QString &line) { return pattern.match(line).hasMatch(); });
}

// `calls` calls to the rooms from nextRoom on, each record written when the previous call's
// end is in the protocol file and idleMs have passed. Latencies in milliseconds; why it
// stopped, or nothing.
const char *measure(ProgramRig &rig, RawLine &line, int calls, int idleMs, int &nextRoom,
    std::vector<double> &milliseconds)
{
    using Clock = CapiSimulator::Clock;
    CapiSimulator &capi = rig.capi();
    const auto awaitAck = [&] {
        std::optional<char> byte;
        while ((byte = line.readByte()) && *byte != kAck) { }
        return byte.has_value();
    };
    milliseconds.reserve(static_cast<std::size_t>(calls));
    qsizetype seen = capi.lines().size();
    for (int i = 0; i < calls; ++i) {
        const int room = nextRoom++;
        QThread::msleep(static_cast<unsigned long>(idleMs));
        // After a record the program closes its port and opens it again.
        if (!waitFor([&] { return rig.holdsLine(); }))
            return "the program did not take its port back";
        line.readPending();
        if (!line.write(kSelection) || !awaitAck())
            return "no ACK to the selection";
        if (!line.write(record(room)))
            return "cannot write the record";
        const auto written = Clock::now();

        // Nothing but this call is dialled, but the rooms are compared all the same.
        qsizetype request = -1;
        for (qsizetype from = seen; request < 0;) {
            const qsizetype next = capi.waitForLine("recv CONNECT_REQ ", {}, from);
            if (next < 0)
                return "no CONNECT_REQ for the call";
            if (CapiSimulator::calledNumber(CapiSimulator::message(capi.lines()[next].text))
                == QByteArray::number(room))
                request = next;
            from = next + 1;
        }
        seen = request + 1;
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(capi.lines()[request].arrived - written)
                .count());

        if (!awaitAck())
            return "no second ACK";
        if (!waitFor([&] { return protocolHoldsEnd(rig.protocolFile(), room); }))
            return "the call did not end";
    }
    return nullptr;
}

int fail(const char *what, ProgramRig &rig)
{
    std::fprintf(stderr, "connect-latency: %s\n%s\n", what, qPrintable(rig.programOutput()));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The number of calls per series may be given as the only argument (1 to 249).
    const int calls = argc > 1 ? std::clamp(QByteArray(argv[1]).toInt(), 1, 249) : kDefaultCalls;
    ProgramRig rig(QStringLiteral(TELVARIN_PROGRAM));
    Installation installation;
    installation.MSN1 = 21;
    installation.Watchdog_Minuten = 999; // no watchdog line, no fault report
    if (const QString failure = rig.install(installation); !failure.isEmpty())
        return fail(qPrintable(failure), rig);
    // libcapi20 shares its ApplID table between processes: one of this run's own.
    const auto applId = static_cast<quint16>(100 + QCoreApplication::applicationPid() % 800);
    if (const QString failure = rig.startCapiSimulator(QStringLiteral(TELVARIN_CAPI_SIM), applId,
            {QStringLiteral("conf=0,active@0,disconnect=0x3490@1")});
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

    std::printf("record to CONNECT_REQ through telvarin, libcapi20 and telvarin-capi-sim\n"
                "%d calls per series, each new and on an idle line 1; measured from the last\n"
                "byte of the record written to the pseudo-terminal line (socat) to the\n"
                "simulator's log line read here from its pipe (so the simulator's own handling\n"
                "and the pipe are included)\n",
        calls);
    std::fflush(stdout);
    int nextRoom = 1;
    for (const int idleMs : {0, 200}) {
        std::vector<double> sorted;
        if (const char *failure = measure(rig, line, calls, idleMs, nextRoom, sorted))
            return fail(failure, rig);
        std::sort(sorted.begin(), sorted.end());
        std::printf("record %s:\n"
                    "  p50 %8.3f ms\n  p90 %8.3f ms\n  p99 %8.3f ms\n  max %8.3f ms\n",
            idleMs == 0 ? "as soon as the previous call's end is in the protocol file"
                        : "200 ms after the previous call's end",
            percentile(sorted, 0.50), percentile(sorted, 0.90), percentile(sorted, 0.99),
            sorted.back());
        std::fflush(stdout);
    }
    rig.program().terminate();
    rig.program().waitForFinished(kWaitMs);
    return 0;
}
