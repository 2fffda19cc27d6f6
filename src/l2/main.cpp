// l2: the line-2 dialler for SIP (IP-DECT systems). Telvarin starts it in its program
// directory for every attempt with -<own number> -<dial prefix><room> -<ring seconds>
// [-id<call identity>]; l2 rings the number over SIP and leaves the end reason (and the
// identity) in disconnect.dat there. See README.md, "Line 2 over SIP (IP-DECT)".
//
// Exit status: 0 the call was placed and its end written; 1 the call took too long and
// "Temporary failure" was written; 2 bad arguments (usage, nothing written) or unusable
// settings ("Temporary failure" written); 3 disconnect.dat could not be written (why on
// standard error).
//
// l2 --options asks the SIP server with one OPTIONS request whether it is there, for the
// installer's check (telvarin --check); it writes no marker. Exit status: 0 the server answered,
// "OPTIONS <server>: <status> <phrase>" on standard output; 2 unusable settings; 4 no answer;
// 5 the server's name does not resolve; why on standard error.

#include "l2/CallOutcome.h"
#include "l2/Deadline.h"
#include "l2/DialArguments.h"
#include "l2/EndMarker.h"
#include "l2/HostLookup.h"
#include "l2/ReleaseCause.h"
#include "l2/SipCall.h"
#include "l2/SipOptions.h"
#include "l2/SipSettings.h"

#include <cstdio>
#include <span>
#include <string_view>
#include <unistd.h>

namespace {

constexpr int kTemporaryFailure = 41;
constexpr int kTookTooLong = 1;
constexpr int kUnusable = 2;
constexpr int kNoMarker = 3;

constexpr int kNoAnswer = 4;
constexpr int kNameUnknown = 5;
// How long the server may take to answer the OPTIONS request, and the last word on the run.
constexpr std::chrono::milliseconds kOptionsLimit {5000};
constexpr std::chrono::milliseconds kOptionsRunLimit {10000};

// l2 --options: one OPTIONS request to the server.
int askTheServer()
{
    const Deadline deadline(kOptionsRunLimit, [] {
        std::fputs("l2: the OPTIONS request took too long\n", stderr);
        ::_exit(kNoAnswer);
    });
    const auto settings = SipSettings::read();
    if (const auto *problem = std::get_if<std::string>(&settings)) {
        std::fprintf(stderr, "l2: %s\n", problem->c_str());
        return kUnusable;
    }
    const SipSettings &sip = std::get<SipSettings>(settings);
    if (!resolves(sip.serverHost(), sip.transport())) {
        std::fprintf(
            stderr, "l2: the SIP server's name %s does not resolve\n", sip.serverHost().c_str());
        return kNameUnknown;
    }
    const OptionsAnswer answer = askServer(sip, kOptionsLimit);
    if (!answer.answered) {
        std::fprintf(stderr, "l2: %s\n", answer.problem.c_str());
        return kNoAnswer;
    }
    std::printf(
        "OPTIONS %s: %d %s\n", sip.serverUri().c_str(), answer.status, answer.phrase.c_str());
    return 0;
}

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
    if (commandLine.size() == 2 && std::string_view(commandLine[1]) == "--options")
        return askTheServer();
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
