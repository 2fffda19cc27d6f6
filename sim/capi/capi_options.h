#pragma once

// Command line of the CAPI controller simulator.

#include "call_script.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace telvarin::sim::capi {

extern const std::string_view usageText;

struct Options
{
    std::uint16_t port = 5031;
    std::uint16_t firstApplId = 1;
    // The n-th CONNECT_REQ follows scripts[n-1]; the last one repeats.
    std::vector<CallScript> scripts;
    std::optional<std::chrono::milliseconds> exitAfter;
    // How long each registration waits for its answer.
    std::chrono::milliseconds registerDelay {0};
};

// Parses the arguments after the program name. Returns nothing when help was
// asked for; throws UsageError on a bad command line.
std::optional<Options> parseArguments(std::span<const char *const> args);

} // namespace telvarin::sim::capi
