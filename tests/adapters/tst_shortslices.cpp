#include "adapters/line/ShortSlices.h"
#include "support/TestMain.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <optional>
#include <thread>

// The request for short slices on the kernel the tests run on: the thread's slice as the
// kernel reports it, its policy and niceness kept, and what a thread it starts gets.

namespace {

constexpr qint64 kShortSliceNs = 100000;

// The calling thread's slice in nanoseconds, from the scheduler's own report of it.
std::optional<qint64> sliceOfThisThread()
{
    QFile report(QStringLiteral("/proc/thread-self/sched"));
    if (!report.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto found = QRegularExpression(QStringLiteral(R"(se\.slice\s*:\s*(\d+))"))
                           .match(QString::fromLatin1(report.readAll()));
    if (!found.hasMatch())
        return std::nullopt;
    return found.captured(1).toLongLong();
}

// What the scheduler says of the calling thread.
struct Scheduling
{
    std::optional<qint64> slice;
    int policy = -1;
    int niceness = 0;
};

Scheduling schedulingOfThisThread()
{
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    return {sliceOfThisThread(), ::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK,
        ::getpriority(PRIO_PROCESS, thread)};
}

} // namespace

class TestShortSlices : public QObject
{
    Q_OBJECT
private slots:
    void sliceIsShortAndTheRestKept_data();
    void sliceIsShortAndTheRestKept();
};

void TestShortSlices::sliceIsShortAndTheRestKept_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<int>("niceness");
    // Whether the fair scheduler's slice applies to the policy.
    QTest::addColumn<bool>("fair");

    QTest::newRow("normal") << SCHED_OTHER << 0 << true;
    QTest::newRow("normal, nice") << SCHED_OTHER << 5 << true;
    QTest::newRow("normal, raised (privileged)") << SCHED_OTHER << -5 << true;
    QTest::newRow("batch, nice") << SCHED_BATCH << 10 << true;
    QTest::newRow("idle") << SCHED_IDLE << 0 << false;
}

void TestShortSlices::sliceIsShortAndTheRestKept()
{
    QFETCH(int, policy);
    QFETCH(int, niceness);
    QFETCH(bool, fair);

    bool set = false;
    bool asked = false;
    Scheduling before;
    Scheduling after;
    Scheduling started;
    std::thread([&] {
        // A policy and niceness of its own, which an unprivileged thread may take unless the
        // niceness is raised.
        const sched_param none {};
        const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
        set = ::sched_setscheduler(0, policy, &none) == 0
              && ::setpriority(PRIO_PROCESS, thread, niceness) == 0;
        before = schedulingOfThisThread();
        asked = askForShortSlices(std::chrono::microseconds(100));
        after = schedulingOfThisThread();
        // A thread it starts, as Qt does for a host name's look-up.
        std::thread([&started] { started = schedulingOfThisThread(); }).join();
    }).join();

    if (!set)
        QSKIP("this process may not take that policy and niceness");
    if (fair && !asked)
        QSKIP("this kernel takes no slice length for its fair scheduler");
    QCOMPARE(asked, fair);
    QCOMPARE(after.policy, policy);
    QCOMPARE(after.niceness, niceness);
    // The thread started keeps the policy and niceness.
    QCOMPARE(started.policy, policy);
    QCOMPARE(started.niceness, niceness);
    if (!fair)
        return;

    QVERIFY2(before.slice && after.slice && started.slice, "the kernel reports no slice");
    QCOMPARE(*after.slice, kShortSliceNs);
    // The short slice stays with the thread that asked, except where it runs raised: its
    // threads keep the niceness, and the slice with it.
    QCOMPARE(*started.slice, niceness < 0 ? kShortSliceNs : *before.slice);
}

TELVARIN_TEST_MAIN(TestShortSlices)

#include "tst_shortslices.moc"
