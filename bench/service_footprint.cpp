// The footprint of the real program when idle, as a service and with its window (offscreen),
// one beside the other: the time from its start to READY=1 (service) or to holding its port
// (window), the resident memory after it has settled, and the processor time it takes while
// nothing happens. Prints the figures; nothing here fails on them.
#include "e2e/NotifySocket.h"
#include "e2e/ProgramRig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <unistd.h>

using namespace e2e;

namespace {

constexpr int kSettleMs = 5000;
constexpr int kIdleMs = 60000;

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

bool measure(bool service)
{
    ProgramRig rig(QStringLiteral(TELVARIN_PROGRAM));
    NotifySocket systemd;
    if (!systemd.open().isEmpty() || !rig.install({}).isEmpty())
        return false;
    if (service) {
        rig.setProgramArguments({QStringLiteral("--service")});
        rig.setProgramEnvironment(QStringLiteral("NOTIFY_SOCKET"), systemd.path());
    }
    QElapsedTimer started;
    started.start();
    if (!rig.startProgram().isEmpty())
        return false;
    const bool up = service ? waitFor([&] { return systemd.count(QStringLiteral("READY=1")) > 0; })
                            : waitFor([&] { return rig.ready(); });
    if (!up)
        return false;
    const qint64 startMs = started.elapsed();
    QThread::msleep(kSettleMs);
    const qint64 pid = rig.program().processId();
    const long rss = statusKilobytes(pid, "VmRSS");
    const long long ticksBefore = processorTicks(pid);
    QThread::msleep(kIdleMs);
    const long long ticks = processorTicks(pid) - ticksBefore;
    const double cpuPercent = 100.0 * static_cast<double>(ticks)
                              / static_cast<double>(::sysconf(_SC_CLK_TCK)) / (kIdleMs / 1000.0);
    std::printf("%-22s %8lld ms %10.1f MB %12.3f %%\n",
        service ? "service (--service)" : "window (offscreen)", startMs,
        static_cast<double>(rss) / 1024.0, cpuPercent);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("%-22s %11s %13s %14s\n", "mode", "start", "RSS idle", "CPU idle");
    const bool measured = measure(true) && measure(false);
    if (!measured)
        std::fprintf(stderr, "the program did not start as expected\n");
    return measured ? 0 : 1;
}
