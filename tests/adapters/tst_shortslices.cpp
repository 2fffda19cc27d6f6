#include "adapters/line/ShortSlices.h"
#include "support/TestMain.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <optional>
#include <thread>

// The request for short slices on the kernel the tests run on: the thread's slice as the
// kernel reports it, and its niceness kept.

namespace {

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

} // namespace

class TestShortSlices : public QObject
{
    Q_OBJECT
private slots:
    void sliceIsShortAndNicenessKept();
};

void TestShortSlices::sliceIsShortAndNicenessKept()
{
    bool asked = false;
    std::optional<qint64> slice;
    int niceness = 0;
    std::thread([&] {
        // A niceness of its own, which an unprivileged thread may raise.
        const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
        ::setpriority(PRIO_PROCESS, thread, 5);
        asked = askForShortSlices(std::chrono::microseconds(100));
        slice = sliceOfThisThread();
        niceness = ::getpriority(PRIO_PROCESS, thread);
    }).join();

    if (!asked)
        QSKIP("this kernel takes no slice length for its fair scheduler");
    QVERIFY2(slice, "the kernel reports no slice");
    QCOMPARE(*slice, qint64 {100000});
    QCOMPARE(niceness, 5);
}

TELVARIN_TEST_MAIN(TestShortSlices)

#include "tst_shortslices.moc"
