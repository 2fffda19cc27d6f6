// The ledger test: thousands of seeded sequences of events through the whole core (see
// LedgerSimulation.h), each checked after every step. A failing sequence names its seed and the
// command that replays it alone.

#include "LedgerSimulation.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

constexpr int kStepsPerSequence = 200;
constexpr int kSequences = 2000;
// Seeds of the suite's sequences start here, so the fixed rows below stay apart from them.
constexpr quint64 kFirstSeed = 1;

QString replayCommand(quint64 seed)
{
    return QStringLiteral("TELVARIN_SIM_SEED=%1 build/tests/tst_ledgersimulation manySeeds")
        .arg(seed);
}

} // namespace

class TestLedgerSimulation : public QObject
{
    Q_OBJECT
private slots:
    void fixedSeeds_data();
    void fixedSeeds();
    void manySeeds();
};

// Sequences that once broke a promise of the ledger, kept as they were found.
void TestLedgerSimulation::fixedSeeds_data()
{
    QTest::addColumn<quint64>("seed");
    // A settled call freed a slot, and the overflow waited for the next tick to move in.
    QTest::newRow("overflow takes the freed slot at once, both lines") << quint64(3);
    QTest::newRow("overflow takes the freed slot at once, line 1 alone") << quint64(4);
    // Calls dialled before (by an earlier process, or beside a call that has left) waited for a
    // pause that never ran: the line stood idle.
    QTest::newRow("pause runs while dialled calls wait") << quint64(108);
    QTest::newRow("turns across a move to line 2 follow the dialling order") << quint64(2);
    QTest::newRow("one fault report at a time, into a memory with room") << quint64(797);
}

void TestLedgerSimulation::fixedSeeds()
{
    QFETCH(quint64, seed);
    sim::SeededChoices choices(seed);
    sim::Simulation simulation(choices);
    const QString failure = simulation.run(kStepsPerSequence);
    QVERIFY2(failure.isEmpty(),
        qPrintable(failure + QStringLiteral("\n  replay: ") + replayCommand(seed)));
}

// Every sequence of the suite, or with TELVARIN_SIM_SEED only that one; TELVARIN_SIM_SEQUENCES
// sets how many (for a longer run by hand).
void TestLedgerSimulation::manySeeds()
{
    bool single = false;
    const quint64 onlySeed = qEnvironmentVariable("TELVARIN_SIM_SEED").toULongLong(&single);
    bool counted = false;
    int sequences = qEnvironmentVariableIntValue("TELVARIN_SIM_SEQUENCES", &counted);
    if (!counted || sequences <= 0)
        sequences = kSequences;
    const quint64 first = single ? onlySeed : kFirstSeed;
    const quint64 last = single ? onlySeed : kFirstSeed + quint64(sequences) - 1;

    QElapsedTimer timer;
    timer.start();
    int restarts = 0;
    int settled = 0;
    for (quint64 seed = first; seed <= last; ++seed) {
        sim::SeededChoices choices(seed);
        sim::Simulation simulation(choices);
        const QString failure = simulation.run(kStepsPerSequence);
        if (!failure.isEmpty())
            QFAIL(qPrintable(QStringLiteral("seed %1: %2\n  replay: %3")
                                 .arg(seed)
                                 .arg(failure, replayCommand(seed))));
        restarts += simulation.restarts();
        settled += simulation.settledCalls();
    }
    qInfo("%llu sequences of %d steps, %d restarts, %d calls settled, in %lld ms", last - first + 1,
        kStepsPerSequence, restarts, settled, timer.elapsed());
}

QTEST_GUILESS_MAIN(TestLedgerSimulation)
#include "tst_ledgersimulation.moc"
