// l2: the line-2 dialler for SIP (IP-DECT systems). Telvarin starts it in its program
// directory for every attempt with -<own number> -<dial prefix><room> -<ring seconds>
// [-id<call identity>]; l2 rings the number over SIP and leaves the end reason (and the
// identity) in disconnect.dat there. See README.md, "Line 2 over SIP (IP-DECT)".
//
// Exit status: 0 the call was placed and its end written; 1 the call took too long and
// "Temporary failure" was written; 2 bad arguments (usage, nothing written) or unusable
// settings ("Temporary failure" written); 3 disconnect.dat could not be written (why on
// standard error).

#include "l2/CallOutcome.h"
#include "l2/Deadline.h"
#include "l2/DialArguments.h"
#include "l2/EndMarker.h"
#include "l2/ReleaseCause.h"
#include "l2/SipCall.h"
#include "l2/SipSettings.h"

#include <cstdio>
#include <span>
#include <unistd.h>

namespace {

constexpr int kTemporaryFailure = 41;
constexpr int kTookTooLong = 1;
constexpr int kUnusable = 2;
constexpr int kNoMarker = 3;

// Writes the reason; false, with why on standard error, when the file could not be made.
bool leave(EndMarker &marker, std::string_view reason)
{
    if (marker.write(reason))
        return true;
    std::fprintf(stderr, "l2: disconnect.dat not written: %s\n", marker.failure().c_str());
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    const auto started = std::chrono::steady_clock::now();
    const std::span<const char *const> commandLine(argv, static_cast<std::size_t>(argc));
    const auto arguments = DialArguments::parse(commandLine.subspan(commandLine.empty() ? 0 : 1));
    if (!arguments) {
        std::fputs(DialArguments::usage(), stderr);
        return kUnusable;
    }
    EndMarker marker(arguments->callId);
    const std::string failure = causeText(kTemporaryFailure);
    const auto ringTime = std::chrono::seconds(arguments->ringSeconds);
    const auto limit = attemptLimit(ringTime);
    // Whatever happens below, the attempt is over at its limit; the call itself ends earlier
    // unless something hangs.
    const Deadline deadline(limit, [&marker, &failure] {
        std::fputs("l2: the call took too long\n", stderr);
        ::_exit(leave(marker, failure) ? kTookTooLong : kNoMarker);
    });

    const auto settings = SipSettings::read();
    if (const auto *problem = std::get_if<std::string>(&settings)) {
        std::fprintf(stderr, "l2: %s\n", problem->c_str());
        return leave(marker, failure) ? kUnusable : kNoMarker;
    }
    const CallPlan plan {std::get<SipSettings>(settings), arguments->number, arguments->ownNumber,
        ringTime, started + limit - kExitMargin};
    CallOutcome outcome;
    bool left = false;
    placeCall(plan, outcome, [&] {
        const std::string reason = outcome.text();
        std::fprintf(stderr, "l2: %s: %s\n", plan.number.c_str(), reason.c_str());
        left = leave(marker, reason);
    });
    return left ? 0 : kNoMarker;
}
