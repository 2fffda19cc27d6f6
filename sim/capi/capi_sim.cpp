// telvarin-capi-sim: a CAPI 2.0 controller behind libcapi20's remote
// protocol, for tests, demos and installers. See usageText for the command
// line and the output.

#include "capi_options.h"
#include "controller.h"

#include <csignal>
#include <iostream>

namespace {

// Set by SIGTERM and SIGINT, which are blocked except while the controller
// waits for input.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void onStopSignal(int /*signal*/)
{
    stopRequested = 1;
}

// Blocks the stop signals and returns the mask to wait with.
sigset_t blockStopSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int signal : {SIGTERM, SIGINT}) {
        sigaction(signal, &action, nullptr);
        sigaddset(&stopSignals, signal);
    }
    sigset_t waitMask;
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    for (const int signal : {SIGTERM, SIGINT})
        sigdelset(&waitMask, signal);
    return waitMask;
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace telvarin::sim::capi;
    constexpr int kExitFailure = 2;
    constexpr std::string_view program = "telvarin-capi-sim: ";
    try {
        const auto options = parseArguments(
            std::span<const char *const>(argv, static_cast<std::size_t>(argc)).subspan(1));
        if (!options) {
            std::cout << usageText;
            return 0;
        }
        const sigset_t waitMask = blockStopSignals();
        Controller controller(*options);
        report("exit reason=" + controller.run(stopRequested, waitMask));
        return 0;
    } catch (const UsageError &error) {
        std::cerr << program << error.what() << "\n\n" << usageText;
    } catch (const SocketError &error) {
        std::cerr << program << error.what() << '\n';
    }
    return kExitFailure;
}
