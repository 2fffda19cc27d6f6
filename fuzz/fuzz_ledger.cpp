// The ledger test's simulation of the whole core, with the fuzzer's bytes as its choices: what
// arrives from the nurse-call system, what the network, the handsets, the controller and the
// line-2 dialler do, and when the program is killed or quit. Every promise of the ledger that
// the simulation checks after each step is a property here.

#include "FuzzCheck.h"
#include "ledger/LedgerSimulation.h"

#include <QCoreApplication>

#include <cstdint>

namespace {

// Two bytes a choice: longer inputs end at this many steps.
constexpr int kMaxSteps = 400;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_ledger";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);

    sim::ByteChoices choices(data, size);
    sim::Simulation simulation(choices);
    const QString failure = simulation.run(kMaxSteps);
    if (!failure.isEmpty())
        fuzzCheckFailed(qPrintable(failure), __FILE__, __LINE__);
    return 0;
}
