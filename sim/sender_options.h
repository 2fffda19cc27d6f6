#pragma once

// Command line of the nurse-call simulator.

#include <termios.h>

#include <chrono>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace telvarin::sim {

extern const std::string_view usageText;

// A bad command line; what() says what is wrong.
class UsageError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

struct SenderOptions
{
    std::string device;
    speed_t speed = B9600;
    std::chrono::milliseconds ackTimeout {2000};
    int retries = 3;
    std::chrono::milliseconds secondAckTimeout {1000};
    std::chrono::milliseconds pause {0};
    // The records, each framed and ready to send, in command-line order.
    std::vector<std::string> records;
};

// Parses the arguments after the program name. Returns nothing when help
// was asked for; throws UsageError on a bad command line.
std::optional<SenderOptions> parseArguments(std::span<const char *const> args);

} // namespace telvarin::sim
