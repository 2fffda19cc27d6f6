// ACK latency of the real program beside a bare blocking receiver (bench/bare_receiver.c): the
// time from the write of a selection (its five bytes in one write) on the nurse-call end of a
// line to the ACK read back there. Program and bare receiver are measured round by round, which of
// them goes first alternating, so both see the same state of the machine. Each selection is
// followed by a record: the program then goes back to waiting for the next selection, and its
// second ACK (LL_Quittung 1) shows when.
//
// Each has a line of its own: a pseudo-terminal pair (socat), or a line over the network, for
// which the benchmark listens on 127.0.0.1 as the serial device server (port 1 of the program
// is tcp://127.0.0.1:<port>; the bare receiver connects to a listener of its own).
//
// On either, the program alone, and under load: its record list at the row cap, both lines
// dialling (calls waiting in both call memories, line 1 at the CAPI controller simulator and
// line 2 with the stand-in dialler, every attempt busy after 300 ms and dialled again), and the
// log transfer of the window program (telvarin-replay-window, offscreen) running beside it over
// and over. The program's own log transfer is no load to measure under: while it runs, the
// receive engine answers no selection at all.
//
// On the pseudo-terminal line also the record's ACK after a durable save: the time from the
// last byte of a call record to its second ACK, which comes once the call is on disk; each call
// goes to a room of its own.
//
// Prints percentiles and the ratios program/bare; nothing here fails on time.
//   usage: telvarin-ack-latency [samples [program]]
//     samples: per series, default 400, 20 to 5000
//     program: the window program to measure (default this build's telvarin); the service
//              program is taken along from beside it when there, as the rig does

#include "e2e/DialOutFixture.h"
#include "e2e/ProgramRig.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace e2e;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultSamples = 400;
// The line is idle this long before each selection: the program has closed and reopened its
// port after the previous record by then.
constexpr int kGapMs = 20;
// A selection unanswered this long counts as lost; the run goes on.
constexpr int kAnswerWaitMs = 2000;
// At least three list rows each: the record list reaches its cap.
constexpr int kFillRecords = 150;
// Every call of the durable-save series goes to a room of its own, from 1 to the largest.
constexpr int kLargestRoom = 499;
// Under load every dial attempt on either line is busy after this long.
constexpr int kBusyAfterMs = 300;

// A record the program runs through to its end and acknowledges, but admits no call for: room
// 600 lies above the installation's largest room number. The same bytes go to the bare
// receiver, which swallows them with the selection's last byte.
const QByteArray kNoCallRecord = "12   600 Bad 4711";
const int kBareSwallows = 1 + static_cast<int>(kNoCallRecord.size());

QByteArray callRecord(int room)
{
    return QStringLiteral("12   %1 Bad 4711").arg(room, 3, 10, QChar(u'0')).toLatin1();
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(const std::vector<double> &sorted, double share)
{
    // Nearest rank: the smallest value with at least this share of the samples at or below it.
    const auto rank =
        static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

struct Figures
{
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};

Figures figuresOf(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    return {percentile(samples, 0.50), percentile(samples, 0.99), samples.back()};
}

void printFigures(const char *label, const Figures &f, std::size_t samples, int lost)
{
    std::printf("  %-8s p50 %8.3f  p99 %8.3f  max %8.3f ms   (%zu samples, %d unanswered)\n", label,
        f.p50, f.p99, f.max, samples, lost);
}

// One receiving station's end of its line and what was measured there.
struct Station
{
    RawLine &line;
    bool secondAck; // the program acknowledges each record once more
    // Before each selection: whether the line is there (a line over the network may have been
    // connected anew).
    std::function<bool()> lineThere = [] { return true; };
    std::vector<double> milliseconds = {};
    int unanswered = 0;
    qsizetype strayBytes = 0;
};

// The time from the write of the selection to the ACK; nothing when none came in time.
std::optional<double> selectionToAck(Station &station)
{
    station.strayBytes += station.line.readPending().size();
    // Taken before the write: the receiver, woken by it, may run and answer before the writer
    // runs again.
    const auto written = Clock::now();
    if (!station.line.write(kSelection))
        return std::nullopt;
    std::optional<char> byte;
    while ((byte = station.line.readByte(kAnswerWaitMs)) && *byte != kAck)
        ++station.strayBytes;
    if (!byte)
        return std::nullopt;
    return millisecondsSince(written);
}

// The time from the write of the record to its second ACK; nothing when none came in time.
std::optional<double> recordToAck(Station &station, const QByteArray &record)
{
    const auto written = Clock::now(); // before the write, as for the selection
    if (!station.line.write(record))
        return std::nullopt;
    std::optional<char> byte;
    while ((byte = station.line.readByte()) && *byte != kAck)
        ++station.strayBytes;
    if (!byte)
        return std::nullopt;
    return millisecondsSince(written);
}

// One exchange after the line's idle gap: selection, ACK, the record and, from the program,
// its second ACK. An unanswered selection is counted and goes without a record. Why the run
// cannot go on, or nothing.
const char *exchange(Station &station, const QByteArray &record)
{
    QThread::msleep(kGapMs);
    if (!station.lineThere())
        return "the line over the network is gone";
    const auto answer = selectionToAck(station);
    if (!answer) {
        ++station.unanswered;
        return nullptr;
    }
    station.milliseconds.push_back(*answer);
    if (!station.secondAck)
        return station.line.write(record) ? nullptr : "cannot write to the bare receiver";
    return recordToAck(station, record) ? nullptr : "the program did not acknowledge a record";
}

enum class Transport { Pty, Tcp };

const char *nameOf(Transport transport)
{
    return transport == Transport::Pty ? "pty" : "tcp";
}

// The serial device server's side of a line over the network: it listens on a free port of
// 127.0.0.1, and the newest connection accepted is the line, so that a client that closes its
// end and connects again is followed.
class LineServer
{
public:
    LineServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0
            || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 4) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    LineServer(const LineServer &) = delete;
    LineServer &operator=(const LineServer &) = delete;
    ~LineServer()
    {
        m_line.close();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    quint16 port() const { return m_port; }
    QString address() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_port); }

    // Takes the connections made meanwhile, the newest as the line, and waits for one while
    // there is none or its client has closed it. Whether a line is connected.
    bool follow(int timeoutMs = kWaitMs)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            int fd = -1;
            while ((fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0) {
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                m_line.adopt(fd);
                ++m_connections;
            }
            if (m_line.isOpen() && !closedByClient())
                return true;
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0)
                return false;
            pollfd p {m_listener, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left));
        }
    }

    RawLine &line() { return m_line; }
    // Connections accepted so far.
    int connections() const { return m_connections; }

private:
    bool closedByClient() const
    {
        char byte = 0;
        const ssize_t n = ::recv(m_line.descriptor(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }

    int m_listener = -1;
    quint16 m_port = 0;
    RawLine m_line;
    int m_connections = 0;
};

// The bare receiver on a pseudo-terminal line of its own, or connected to a listener of its
// own.
class BareReceiver
{
public:
    explicit BareReceiver(Transport transport)
        : m_transport(transport)
    {
    }
    BareReceiver(const BareReceiver &) = delete;
    BareReceiver &operator=(const BareReceiver &) = delete;
    ~BareReceiver()
    {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }

    // Starts it (a pseudo-terminal pair's links in dir); why that failed, or nothing.
    QString start(const QString &dir)
    {
        const QString receiverEnd = dir + QStringLiteral("/bare-receiver");
        const QString stationEnd = dir + QStringLiteral("/bare-callsystem");
        QStringList arguments {QStringLiteral("--record-bytes"), QString::number(kBareSwallows)};
        if (m_transport == Transport::Pty) {
            if (QString failure = m_pair.start(receiverEnd, stationEnd, kWaitMs);
                !failure.isEmpty())
                return failure;
            arguments << QStringLiteral("--device") << receiverEnd;
        } else {
            if (m_server.port() == 0)
                return QStringLiteral("cannot listen on 127.0.0.1");
            arguments << QStringLiteral("--connect")
                      << QStringLiteral("127.0.0.1:%1").arg(m_server.port());
        }
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TELVARIN_BARE_RECEIVER), arguments);
        if (!m_process.waitForReadyRead(kWaitMs) || !m_process.readLine().startsWith("ready"))
            return QStringLiteral("the bare receiver did not open its line");
        const bool open =
            m_transport == Transport::Pty ? m_line.open(stationEnd) : m_server.follow();
        return open ? QString() : QStringLiteral("cannot open the bare receiver's line");
    }

    RawLine &line() { return m_transport == Transport::Pty ? m_line : m_server.line(); }

private:
    const Transport m_transport;
    PtyPair m_pair;
    LineServer m_server;
    QProcess m_process;
    RawLine m_line;
};

// The program's line, seen from the nurse-call side: the far end of its pseudo-terminal pair,
// or, over the network, the benchmark as the serial device server that the program connects
// to.
class ProgramLine
{
public:
    explicit ProgramLine(Transport transport)
        : m_transport(transport)
    {
    }

    // Before the program starts: port 1 is the network line. The store's later value of a key
    // is the one it reads.
    QString configure(ProgramRig &rig)
    {
        if (m_transport == Transport::Pty)
            return {};
        if (m_server.port() == 0)
            return QStringLiteral("cannot listen on 127.0.0.1");
        return rig.addToStore("[Schnittstellen]\nCom1=\"" + m_server.address().toUtf8() + "\"\n");
    }

    // The end of the program's start-up: it holds its port, and over the network it has
    // connected; then the nurse-call end is opened. Why that failed, or nothing.
    QString open(ProgramRig &rig)
    {
        if (m_transport == Transport::Pty) {
            if (!waitFor([&] { return rig.ready(); }))
                return QStringLiteral("the program did not finish its start-up");
            return m_line.open(rig.callSystemEnd()) ? QString()
                                                    : QStringLiteral("cannot open the line");
        }
        // A build without the line over the network ends its start-up with the port's error.
        m_unreached = !waitFor([&] {
            return QFileInfo(rig.programDir() + QStringLiteral("/Protokolle")).isDir();
        }) || !m_server.follow();
        return m_unreached ? QStringLiteral("the program did not connect to %1 (a build without "
                                            "the line over the network?)")
                                 .arg(m_server.address())
                           : QString();
    }
    // Whether the program did not connect to the line's server.
    bool unreached() const { return m_unreached; }
    // Over the network: how often the program has connected so far.
    std::optional<int> connections() const
    {
        return m_transport == Transport::Tcp ? std::optional(m_server.connections()) : std::nullopt;
    }

    // The station of the program on this line.
    Station station()
    {
        if (m_transport == Transport::Pty)
            return {m_line, true};
        return {m_server.line(), true, [this] { return m_server.follow(); }};
    }

private:
    const Transport m_transport;
    LineServer m_server;
    RawLine m_line;
    bool m_unreached = false;
};

// The log transfer of the window program in a process of its own, started again whenever it
// ends, as long as the object lives.
class ReplayBeside
{
public:
    ReplayBeside()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        keepRunning();
    }
    ~ReplayBeside()
    {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }

    void keepRunning()
    {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(0))
            return;
        m_process.start(QStringLiteral(TELVARIN_REPLAY_WINDOW), {QStringLiteral("100000")});
        ++m_starts;
    }
    int starts() const { return m_starts; }

private:
    QProcess m_process;
    int m_starts = 0;
};

// The program installed on the line and started, with a CAPI controller simulator that runs
// the calls by the script unless that is empty; why that failed, or nothing.
QString startProgram(ProgramRig &rig, ProgramLine &line, const Installation &installation,
    quint16 applId, const QString &callScript = {},
    const std::function<QString()> &beforeStart = {})
{
    if (QString failure = rig.install(installation); !failure.isEmpty())
        return failure;
    if (QString failure = line.configure(rig); !failure.isEmpty())
        return failure;
    if (beforeStart) {
        if (QString failure = beforeStart(); !failure.isEmpty())
            return failure;
    }
    if (!callScript.isEmpty()) {
        if (QString failure =
                rig.startCapiSimulator(QStringLiteral(TELVARIN_CAPI_SIM), applId, {callScript});
            !failure.isEmpty())
            return failure;
    }
    if (QString failure = rig.startProgram(); !failure.isEmpty())
        return failure;
    if (QString failure = line.open(rig); !failure.isEmpty())
        return failure;
    if (!callScript.isEmpty() && rig.capi().waitForLine("register ") < 0)
        return QStringLiteral("the program did not register with CAPI");
    return {};
}

// Keeps the pipes of the program and the simulator from filling up while the series runs.
void drainOutputs(ProgramRig &rig)
{
    QCoreApplication::processEvents();
    rig.capi().waitForLine({}, {}, rig.capi().lines().size(), 0);
}

// `samples` rounds of one exchange with the program and one with the bare receiver, which
// first alternating; `between` runs after each round. Why the run cannot go on, or nothing.
const char *compare(
    Station &program, Station &bare, int samples, const std::function<void()> &between)
{
    for (int i = 0; i < samples; ++i) {
        Station &first = i % 2 == 0 ? program : bare;
        Station &second = i % 2 == 0 ? bare : program;
        if (const char *failure = exchange(first, kNoCallRecord))
            return failure;
        if (const char *failure = exchange(second, kNoCallRecord))
            return failure;
        between();
    }
    return nullptr;
}

void printComparison(const QString &scenario, const Station &program, const Station &bare)
{
    const Figures p = figuresOf(program.milliseconds);
    const Figures b = figuresOf(bare.milliseconds);
    std::printf("%s\n", qPrintable(scenario));
    printFigures("program", p, program.milliseconds.size(), program.unanswered);
    printFigures("bare", b, bare.milliseconds.size(), bare.unanswered);
    std::printf("  program/bare  p50 %6.2fx  p99 %6.2fx\n", b.p50 > 0 ? p.p50 / b.p50 : 0.0,
        b.p99 > 0 ? p.p99 / b.p99 : 0.0);
    if (program.strayBytes + bare.strayBytes > 0)
        std::printf("  stray bytes: program %lld, bare %lld\n",
            static_cast<long long>(program.strayBytes), static_cast<long long>(bare.strayBytes));
    std::fflush(stdout);
}

void printConnections(const ProgramLine &line)
{
    if (const auto connections = line.connections())
        std::printf("  the program connected %d times since its start\n", *connections);
}

// A scenario that could not run: over the network that is no failure of the benchmark while
// the program has no line over the network; anything else is. The exit status.
int fail(const QString &scenario, const QString &what, ProgramRig &rig, bool mayBeMissing = false)
{
    if (mayBeMissing) {
        std::printf("%s\n  not measured: %s\n", qPrintable(scenario), qPrintable(what));
        std::fflush(stdout);
        return 0;
    }
    std::fprintf(stderr, "ack-latency: %s: %s\n%s\n", qPrintable(scenario), qPrintable(what),
        qPrintable(rig.programOutput()));
    return 1;
}

// The program alone beside the bare receiver; on a pseudo-terminal line then also the record's
// ACK after a durable save. The exit status.
int alone(const QString &programFile, Transport transport, BareReceiver &bareReceiver, int samples)
{
    const QString scenario = QString::fromLatin1(nameOf(transport)) + QStringLiteral(", alone");
    ProgramRig rig(programFile);
    ProgramLine line(transport);
    // No line dials: the calls of the durable-save series stay in call memory 1 and, once it
    // is full, in the overflow queue.
    Installation installation;
    installation.Watchdog_Minuten = 999;
    if (const QString failure = startProgram(rig, line, installation, 0); !failure.isEmpty())
        return fail(scenario, failure, rig, line.unreached());

    Station program = line.station();
    Station bare {bareReceiver.line(), false};
    if (const char *failure = compare(program, bare, samples, [&] { drainOutputs(rig); }))
        return fail(scenario, QString::fromLatin1(failure), rig);
    printComparison(scenario, program, bare);
    printConnections(line);
    if (transport != Transport::Pty)
        return 0;

    Station calls = line.station();
    const int callCount = std::min(samples, kLargestRoom);
    for (int room = 1; room <= callCount; ++room) {
        QThread::msleep(kGapMs);
        if (!selectionToAck(calls)) {
            ++calls.unanswered;
            continue;
        }
        const auto acknowledged = recordToAck(calls, callRecord(room));
        if (!acknowledged)
            return fail(scenario, QStringLiteral("no ACK to a call record"), rig);
        calls.milliseconds.push_back(*acknowledged);
        drainOutputs(rig);
    }
    std::printf("pty, alone: record to its second ACK once the call is on disk (a new call each;\n"
                "the first ten fill call memory 1, the others queue in its overflow)\n");
    printFigures(
        "program", figuresOf(calls.milliseconds), calls.milliseconds.size(), calls.unanswered);
    std::fflush(stdout);
    return 0;
}

// The program under load beside the bare receiver. The exit status.
int underLoad(const QString &programFile, Transport transport, BareReceiver &bareReceiver,
    int samples, quint16 applId)
{
    const QString scenario =
        QString::fromLatin1(nameOf(transport)) + QStringLiteral(", under load");
    ProgramRig rig(programFile);
    ProgramLine line(transport);
    QList<std::pair<QString, int>> memory1;
    QList<std::pair<QString, int>> memory2;
    for (int i = 0; i < 10; ++i) {
        memory1.append({QString::number(101 + i), 0});
        memory2.append({QString::number(201 + i), 0});
    }
    Installation installation = lineOne();
    installation.MSN2 = 22;
    installation.lastCalls = fileOf(callMemory(memory1));
    // The stand-in dialler writes one line per call, ended by LF.
    const auto lineTwoCalls = [&] {
        return contentOf(rig.programDir() + QStringLiteral("/l2_calls.log")).count('\n');
    };
    const auto prepare = [&]() -> QString {
        QFile file(rig.programDir() + QStringLiteral("/last_Calls2.txt"));
        const QByteArray content = fileOf(callMemory(memory2));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QStringLiteral("cannot write call memory 2");
        return rig.installLineTwoDialler(QStringLiteral(TELVARIN_L2_SIM),
            "delay_ms=" + QByteArray::number(kBusyAfterMs) + "\nreason=User busy\n");
    };
    // Every attempt busy after 300 ms. Each line dials its ten calls one after the other,
    // then pauses for 45 of its ticks before the next round: the series starts at once, in
    // the first round.
    if (const QString failure = startProgram(rig, line, installation, applId,
            QStringLiteral("conf=0,disconnect=0x3491@%1").arg(kBusyAfterMs), prepare);
        !failure.isEmpty())
        return fail(scenario, failure, rig, line.unreached());

    Station fill = line.station();
    for (int i = 0; i < kFillRecords; ++i) {
        if (const char *failure = exchange(fill, kNoCallRecord))
            return fail(scenario, QString::fromLatin1(failure), rig);
    }
    if (!waitFor([&] {
            drainOutputs(rig);
            return rig.capi().waitForLine("recv CONNECT_REQ ", {}, 0, 0) >= 0 && lineTwoCalls() > 0;
        }))
        return fail(scenario, QStringLiteral("the program does not dial on both lines"), rig);

    ReplayBeside replay;
    const auto connectRequests = [&] {
        const auto &lines = rig.capi().lines();
        return std::count_if(lines.cbegin(), lines.cend(),
            [](const auto &l) { return l.text.startsWith("recv CONNECT_REQ "); });
    };
    const auto lineOneBefore = connectRequests();
    const auto lineTwoBefore = lineTwoCalls();
    Station program = line.station();
    Station bare {bareReceiver.line(), false};
    if (const char *failure = compare(program, bare, samples, [&] {
            drainOutputs(rig);
            replay.keepRunning();
        }))
        return fail(scenario, QString::fromLatin1(failure), rig);
    printComparison(scenario, program, bare);
    printConnections(line);
    std::printf("  load during the series: line 1 dialled %lld times, line 2 %lld times, "
                "%d log transfer runs started\n",
        static_cast<long long>(connectRequests() - lineOneBefore),
        static_cast<long long>(lineTwoCalls() - lineTwoBefore), replay.starts());
    std::fflush(stdout);
    // A stand-in dialler started last still writes its end marker into the program directory
    // after its delay; the directory goes once it has.
    rig.stop();
    QThread::msleep(kBusyAfterMs * 3);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A write to a connection that its far end has closed fails instead of ending the run.
    ::signal(SIGPIPE, SIG_IGN);
    const int samples =
        argc > 1 ? std::clamp(QByteArray(argv[1]).toInt(), 20, 5000) : kDefaultSamples;
    const QString programFile =
        argc > 2 ? QFile::decodeName(argv[2]) : QStringLiteral(TELVARIN_PROGRAM);
    QTemporaryDir dir;
    BareReceiver barePty(Transport::Pty);
    BareReceiver bareTcp(Transport::Tcp);
    for (BareReceiver *bare : {&barePty, &bareTcp}) {
        if (const QString failure =
                dir.isValid() ? bare->start(dir.path()) : QStringLiteral("no directory");
            !failure.isEmpty()) {
            std::fprintf(stderr, "ack-latency: %s\n", qPrintable(failure));
            return 1;
        }
    }
    const auto bareOn = [&](Transport transport) -> BareReceiver & {
        return transport == Transport::Pty ? barePty : bareTcp;
    };
    // libcapi20 shares its ApplID table between processes: ones of this run's own.
    const auto applId = static_cast<quint16>(100 + QCoreApplication::applicationPid() % 100 * 8);

    std::printf("selection to ACK: telvarin (offscreen) and a bare blocking receiver in C, round "
                "by round;\npty: each on a pseudo-terminal line of its own (socat); tcp: each "
                "connected to a listener\nof the benchmark on 127.0.0.1, which acts as the "
                "serial device server; %d rounds\nper series, the line idle %d ms before each "
                "selection, each selection followed by a record\nprogram: %s\n",
        samples, kGapMs, qPrintable(programFile));
    std::fflush(stdout);
    for (const Transport transport : {Transport::Pty, Transport::Tcp}) {
        if (const int failed = alone(programFile, transport, bareOn(transport), samples))
            return failed;
    }
    for (const Transport transport : {Transport::Pty, Transport::Tcp}) {
        if (const int failed =
                underLoad(programFile, transport, bareOn(transport), samples, applId))
            return failed;
    }
    return 0;
}
