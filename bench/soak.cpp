// A month and more of the program's life in seconds: 32 simulated days of minute ticks (past
// the 45 340 ticks of the periodic restart at 23:59), the dial ticks of both lines (1000 ms,
// 1500 ms) and the blink tick while the alarm runs, all driven by a fake clock. The
// nurse-call system sends calls through the real receive engine and decoder; line 1 rings them
// through a CAPI library that answers like a controller, line 2 through a program starter that
// plays the external dialler and its end marker. Once a week the link delivers twenty minutes
// of unrecognised transmissions, so the watchdog counts (below its period) and the tray alarm
// blinks. Prints the
// resident memory and the open file descriptors at the start, every simulated week and at the
// end, and what was handled; it measures, it never fails on time.

#include "IntakeRig.h"
#include "support/SupervisionRig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr qint64 kStepMs = 500; // the greatest common step of all the ticks
constexpr qint64 kLineOneMs = 1000;
constexpr qint64 kLineTwoMs = 1500;
constexpr qint64 kBlinkMs = 2000;
constexpr qint64 kMinuteMs = 59000;
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
constexpr int kDays = 32;
constexpr qint64 kCallEveryMs = 3 * 60 * 1000; // a pair of calls every three minutes
constexpr qint64 kSilentMs = 20 * 60 * 1000; // the weekly stretch of unrecognised input
constexpr qint64 kSilentEveryMs = 7 * 60 * 1000; // one such transmission every seven minutes
constexpr int kTakenAfterTicks = 5; // a handset answers after five seconds of ringing
constexpr int kUnansweredEvery = 4; // every fourth line-1 call rings out unanswered
constexpr int kMarkerAfterTicks = 3; // the line-2 dialler's call ends after three ticks
constexpr quint16 kNormalCallClearing = 0x3490;
constexpr quint16 kNoAnswer = 0x34A3;
constexpr int kFirstRoom = 100;
constexpr int kRooms = 400;

long statusValueKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

qsizetype openFileDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::NoDotAndDotDot | QDir::System)
        .size();
}

// The core with its fakes, driven as the program's timers and its peers would drive it.
struct Soak : SupervisionRig
{
    explicit Soak(const QString &dir)
        : SupervisionRig(dir)
        , m_dir(dir)
    {
        profile = IntakeRig::plausibleProfile();
        settings = IntakeRig::plausibleSettings();
        settings.Neustart_Ein = 1;
        settings.Watchdog_Ein = 1;
        settings.Watchdog_Minuten = 30;
        settings.Doppelt_Sperre = 1;
        settings.Doppelt_Minuten = 2;
        settings.MSN2 = 22;
        capi.confirmConnect = 0;
        capi.answerHangUp = kNoAnswer;
    }

    // One step of kStepMs: every timer that is due, in the order of their intervals.
    void step()
    {
        clock.current = clock.current.addMSecs(kStepMs);
        elapsedMs += kStepMs;
        if (elapsedMs % kLineOneMs == 0) {
            dialOut.line1().tick();
            answerOnLineOne();
        }
        if (elapsedMs % kLineTwoMs == 0) {
            dialOut.line2().tick();
            playLineTwoDialler();
        }
        if (alarm.Timer2_Enabled() && elapsedMs % kBlinkMs == 0) {
            alarm.Timer2_Timer();
            ++blinks;
        }
        if (elapsedMs % kMinuteMs == 0) {
            tick.Timer1_Timer();
            ++minuteTicks;
        }
        nurseCallSystem();
        // The fakes record everything; keep them from growing.
        capi.sent.clear();
        port.sent.clear();
        port.events.clear();
        tray.calls.clear();
        prompts.messages.clear();
        prompts.titles.clear();
        prompts.icons.clear();
    }

    // A pair of calls (the second goes to line 2 while line 1 rings the first), and in the
    // weekly silent stretch a transmission without the recognition string now and then.
    void nurseCallSystem()
    {
        const qint64 inWeek = elapsedMs % (7 * kDayMs);
        if (inWeek > 3 * kDayMs && inWeek <= 3 * kDayMs + kSilentMs) {
            if (elapsedMs % kSilentEveryMs == 0)
                send(QStringLiteral("xx  Rauschen auf der Leitung"));
            return;
        }
        if (elapsedMs % kCallEveryMs != 0)
            return;
        for (int i = 0; i < 2; ++i) {
            send(IntakeRig::record(kFirstRoom + nextRoom));
            nextRoom = (nextRoom + 1) % kRooms;
        }
    }

    void send(const QString &record)
    {
        engine.Command1_Click();
        engine.geb_to_learn(record);
        ++records;
    }

    // The handset answers most line-1 calls after a few seconds; the rest ring until the dialer
    // gives up the attempt and hangs up, which the library answers like a controller.
    void answerOnLineOne()
    {
        const CapiBinding &capiBinding = dialOut.capiLine().capi();
        const qint32 plci = capiBinding.callPlci();
        if (dialOut.line1().aktiver_Ruf().isEmpty() || plci == 0 || plci == answeredPlci)
            return;
        if (++ringingTicks < kTakenAfterTicks)
            return;
        ringingTicks = 0;
        answeredPlci = plci;
        if (++lineOneCalls % kUnansweredEvery == 0)
            return;
        const auto applId = quint16(capiBinding.Capi_ApplID());
        capi.received << FakeCapiLibrary::connectActiveInd(applId, 1, static_cast<quint32>(plci))
                      << FakeCapiLibrary::disconnectInd(
                             applId, 1, static_cast<quint32>(plci), kNormalCallClearing);
        ++taken;
    }

    // Each start of the dialler ends a few ticks later with its end marker, a taken call.
    void playLineTwoDialler()
    {
        if (!starter.starts.isEmpty()) {
            markerCall = starter.starts.last().arguments.value(3).mid(3).toLatin1();
            starter.starts.clear();
            starter.runs.clear();
            markerDue = kMarkerAfterTicks;
            ++lineTwoCalls;
        }
        if (markerDue > 0 && --markerDue == 0) {
            QFile marker(m_dir + QStringLiteral("/disconnect.dat"));
            if (marker.open(QIODevice::WriteOnly))
                marker.write("\"Normal call clearing\"\r\n" + markerCall + "\r\n");
            ++taken;
        }
    }

    qint64 elapsedMs = 0;
    qint64 minuteTicks = 0;
    qint64 blinks = 0;
    qint64 records = 0;
    qint64 lineOneCalls = 0;
    qint64 lineTwoCalls = 0;
    qint64 taken = 0;
    int nextRoom = 0;
    int ringingTicks = 0;
    qint32 answeredPlci = 0;
    int markerDue = 0;
    QByteArray markerCall; // the identity the dialler was given

private:
    const QString m_dir;
};

void report(const char *when, const Soak &soak, double seconds)
{
    std::printf("%-8s day %5.1f  minute ticks %6lld  RSS %6ld kB  FDs %3lld  records %6lld  "
                "line-1 calls %6lld  line-2 calls %6lld  taken %6lld  blinks %5lld  "
                "restart requests %d  run time %6.1f s\n",
        when, static_cast<double>(soak.elapsedMs) / kDayMs,
        static_cast<long long>(soak.minuteTicks), statusValueKb("VmRSS:"),
        static_cast<long long>(openFileDescriptors()), static_cast<long long>(soak.records),
        static_cast<long long>(soak.lineOneCalls), static_cast<long long>(soak.lineTwoCalls),
        static_cast<long long>(soak.taken), static_cast<long long>(soak.blinks),
        soak.restart.requests, seconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !IntakeRig::prepareProgramDirectory(dir.path())) {
        std::fprintf(stderr, "no program directory\n");
        return 1;
    }
    Soak soak(dir.path());
    QElapsedTimer timer;
    timer.start();
    const auto seconds = [&] { return static_cast<double>(timer.elapsed()) / 1000; };

    report("start", soak, seconds());
    // By the end of the first day the record list is full and the allocations that live for
    // the whole run are made.
    while (soak.elapsedMs < kDayMs)
        soak.step();
    report("day 1", soak, seconds());
    while (soak.elapsedMs < kDays * kDayMs) {
        soak.step();
        if (soak.elapsedMs % (7 * kDayMs) == 0)
            report("week", soak, seconds());
    }
    report("end", soak, seconds());
    std::printf("minute ticks past the periodic restart: %lld; Neustart_Ein %d\n",
        static_cast<long long>(soak.minuteTicks - MinuteTick::kRestartTicks),
        soak.settings.Neustart_Ein);
    return 0;
}
