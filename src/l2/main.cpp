// l2: the line-2 dialler for SIP (IP-DECT systems). Telvarin starts it in its program
// directory for every attempt with -<own number> -<dial prefix><room> -<ring seconds>; l2
// rings the number over SIP and leaves the end reason in disconnect.dat there. See
// README.md, "Line 2 over SIP (IP-DECT)".
//
// Exit status: 0 the call was placed and its end written; 1 the call took too long and
// "Temporary failure" was written; 2 bad arguments (usage, nothing written) or unusable
// settings ("Temporary failure" written).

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

} // namespace

int main(int argc, char *argv[])
{
    const std::span<const char *const> commandLine(argv, static_cast<std::size_t>(argc));
    const auto arguments = DialArguments::parse(commandLine.subspan(commandLine.empty() ? 0 : 1));
    if (!arguments) {
        std::fputs(DialArguments::usage(), stderr);
        return kUnusable;
    }
    EndMarker marker;
    const std::string failure = causeText(kTemporaryFailure);
    const auto ringTime = std::chrono::seconds(arguments->ringSeconds);
    // Whatever happens below, after two ring times and ten seconds the attempt is over; the
    // call itself ends earlier unless something hangs.
    const Deadline deadline(ringTime * 2 + kCallOverhead, [&marker, &failure] {
        std::fputs("l2: the call took too long\n", stderr);
        marker.write(failure);
        ::_exit(kTookTooLong);
    });

    const auto settings = SipSettings::read();
    if (const auto *problem = std::get_if<std::string>(&settings)) {
        std::fprintf(stderr, "l2: %s\n", problem->c_str());
        marker.write(failure);
        return kUnusable;
    }
    const CallPlan plan {
        std::get<SipSettings>(settings), arguments->number, arguments->ownNumber, ringTime};
    CallOutcome outcome;
    placeCall(plan, outcome, [&] {
        const std::string reason = outcome.text();
        std::fprintf(stderr, "l2: %s: %s\n", plan.number.c_str(), reason.c_str());
        marker.write(reason);
    });
    return 0;
}
