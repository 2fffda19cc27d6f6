#pragma once

// What the simulated controller does with one CONNECT_REQ: the Info of its
// CONNECT_CONF, the timed events that follow and its answer to the
// application's hang-up.

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace telvarin::sim::capi {

// A bad call script, script file or command line; what() says what is wrong.
class UsageError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

struct CallEvent
{
    enum class Kind {
        Info, // INFO_IND with Info number `value` and an empty Info element
        Active, // CONNECT_ACTIVE_IND
        Disconnect, // DISCONNECT_IND with Reason `value`
        Drop, // the controller closes the application's connection
        Die, // the controller exits
        Restart, // the controller goes away for `down`, then listens again
    };
    Kind kind = Kind::Disconnect;
    std::uint16_t value = 0;
    std::chrono::milliseconds at {0}; // after the CONNECT_REQ arrived
    std::chrono::milliseconds down {0}; // Restart only
};

struct CallScript
{
    std::uint16_t confInfo = 0;
    // conf=none: the controller takes the CONNECT_REQ and never confirms it.
    bool silent = false;
    std::vector<CallEvent> events; // in order of time, ties in script order
    // The DISCONNECT_IND that answers the application's DISCONNECT_REQ while
    // the call is up: its Reason and how long after the DISCONNECT_CONF.
    std::uint16_t hangUpReason = 0;
    std::chrono::milliseconds hangUpDelay {0};
};

// Parses a call script such as "conf=0,info,active,disconnect=0x3490@2000"; see
// usageText in capi_options.h for the grammar. Throws UsageError.
CallScript parseCallScript(std::string_view text);

// The specs of a script file, one per line; blank lines and lines starting
// with '#' are skipped. Throws UsageError naming the file and line.
std::vector<CallScript> readScriptFile(const std::string &path);

// A decimal or 0x-prefixed hexadecimal number within 0..max; throws
// UsageError naming `what`.
std::uint64_t parseNumber(std::string_view what, std::string_view text, std::uint64_t max);

} // namespace telvarin::sim::capi
