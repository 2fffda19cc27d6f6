// The footprint of the real program when idle, one way of running beside the other: the
// service program telvarin-service, telvarin --service (which hands over to it) and the window
// (offscreen). For each: the time from its start to READY=1 (service) or to holding its port
// (window), the resident memory after it has settled with the status page listening, and the
// processor time it takes while nothing happens. Then the start to READY=1 of both service
// paths over a series of starts. Prints the figures; nothing here fails on them.
#include "e2e/NotifySocket.h"
#include "e2e/ProgramRig.h"
#include "support/FreePort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <vector>

#include <unistd.h>

using namespace e2e;

namespace {

constexpr int kSettleMs = 5000;
constexpr int kIdleMs = 60000;
constexpr int kStarts = 10;

struct Way
{
    const char *name;
    bool service; // without a window, ready with READY=1
    bool handedOver; // started as telvarin --service
};

constexpr Way kServiceProgram {"telvarin-service", true, false};
constexpr Way kHandedOver {"telvarin --service", true, true};
constexpr Way kWindow {"window (offscreen)", false, false};

// A field of /proc/<pid>/status in kB, such as VmRSS.
long statusKilobytes(qint64 pid, const QByteArray &field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').constFirst().toLong();
    }
    return -1;
}

double megabytes(long kilobytes)
{
    return static_cast<double>(kilobytes) / 1024.0;
}

// User and system time so far, in clock ticks (fields 14 and 15 of /proc/<pid>/stat).
long long processorTicks(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Whether something accepts connections on the port of 127.0.0.1.
bool listening(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(kWaitMs);
}

// One installation with the status page on a free port, started in one way of running.
class Run
{
public:
    explicit Run(const Way &way)
        : m_way(way)
    {
    }

    // Installs and starts; the time to READY=1 or to holding the port, or nothing when the
    // program did not come up.
    std::optional<qint64> start()
    {
        m_pagePort = freeTcpPort();
        if (!m_systemd.open().isEmpty() || !m_rig.install({}).isEmpty() || m_pagePort == 0
            || !m_rig.addToStore("[Status]\nPort=" + QByteArray::number(m_pagePort) + '\n')
                    .isEmpty())
            return std::nullopt;
        if (m_way.service) {
            QStringList arguments;
            if (m_way.handedOver)
                arguments << QStringLiteral("--service");
            else
                m_rig.setStartedFile(m_rig.serviceProgramFile());
            m_rig.setProgramArguments(arguments);
            m_rig.setProgramEnvironment(QStringLiteral("NOTIFY_SOCKET"), m_systemd.path());
        }
        QElapsedTimer started;
        started.start();
        if (!m_rig.startProgram().isEmpty())
            return std::nullopt;
        const bool up =
            m_way.service ? waitFor([&] { return m_systemd.count(QStringLiteral("READY=1")) > 0; })
                          : waitFor([&] { return m_rig.ready(); });
        if (!up)
            return std::nullopt;
        return started.elapsed();
    }

    // Ends the program as systemd does; whether it ended within the bound.
    bool stop()
    {
        QProcess &program = m_rig.program();
        return ::kill(static_cast<pid_t>(program.processId()), SIGTERM) == 0
               && program.waitForFinished(kWaitMs);
    }

    qint64 pid() { return m_rig.program().processId(); }
    bool pageListening() const { return listening(m_pagePort); }

private:
    Way m_way;
    ProgramRig m_rig {QStringLiteral(TELVARIN_PROGRAM)};
    NotifySocket m_systemd;
    quint16 m_pagePort = 0;
};

bool measureIdle(const Way &way)
{
    Run run(way);
    const std::optional<qint64> startMs = run.start();
    if (!startMs)
        return false;
    QThread::msleep(kSettleMs);
    const bool page = run.pageListening();
    const qint64 pid = run.pid();
    const long rss = statusKilobytes(pid, "VmRSS");
    const long anonymous = statusKilobytes(pid, "RssAnon");
    const long files = statusKilobytes(pid, "RssFile");
    const long long ticksBefore = processorTicks(pid);
    QThread::msleep(kIdleMs);
    const long long ticks = processorTicks(pid) - ticksBefore;
    const double cpuPercent = 100.0 * static_cast<double>(ticks)
                              / static_cast<double>(::sysconf(_SC_CLK_TCK)) / (kIdleMs / 1000.0);
    std::printf("%-20s %6lld ms %8.1f MB %7.1f MB %7.1f MB %8.3f %% %6s\n", way.name, *startMs,
        megabytes(rss), megabytes(anonymous), megabytes(files), cpuPercent, page ? "yes" : "no");
    return true;
}

bool measureStarts(const Way &way)
{
    std::vector<qint64> times;
    for (int i = 0; i < kStarts; ++i) {
        Run run(way);
        const std::optional<qint64> startMs = run.start();
        if (!startMs || !run.stop())
            return false;
        times.push_back(*startMs);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-20s %6lld ms %6lld ms %6lld ms\n", way.name, times.front(),
        times[times.size() / 2], times.back());
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("%-20s %9s %11s %10s %10s %10s %6s\n", "mode", "start", "RSS idle", "anon", "file",
        "CPU idle", "page");
    bool measured =
        measureIdle(kServiceProgram) && measureIdle(kHandedOver) && measureIdle(kWindow);
    std::printf("\nstart to READY=1 over %d starts\n%-20s %9s %9s %9s\n", kStarts, "mode", "min",
        "median", "max");
    measured = measured && measureStarts(kServiceProgram) && measureStarts(kHandedOver);
    if (!measured)
        std::fprintf(stderr, "the program did not start or end as expected\n");
    return measured ? 0 : 1;
}
