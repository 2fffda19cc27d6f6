/*
 * Turns the simulator's arguments into Options: each argument must be help or a listed option
 * given as "--name VALUE" or "--name=VALUE", and its value is range-checked or parsed as call
 * scripts, with any error thrown as UsageError. Scripts from --call and --script are appended in
 * command-line order, and a default script is added when none was given.
 */
#include "capi_options.h"

#include <algorithm>
#include <array>
#include <string>

namespace telvarin::sim::capi {

// Printed by main on help and after any UsageError; nothing reads this text, so it must be changed
// by hand when the script grammar or the output lines change.
const std::string_view usageText = R"usage(Usage: telvarin-capi-sim [OPTION...]

Simulates a CAPI 2.0 controller reached through libcapi20's remote protocol
("REMOTE fritzbox 127.0.0.1 PORT" in ~/.capi20rc), listening on 127.0.0.1
only. Every CONNECT_REQ is answered by a call script.

Options:
  --port N            TCP port (default 5031; 0 = any free port, see the
                      "listening" line)
  --applid N          ApplID handed to the first registration, counting up
                      for later ones (1..1023, default 1)
  --call CALL         one call script
  --script FILE       call scripts from a file, one CALL per line; blank
                      lines and lines starting with # are skipped
  --exit-after-ms N   exit after N milliseconds
  --register-delay-ms N
                      answer every registration N milliseconds late, as a
                      controller that accepts the connection and then
                      hesitates (default 0)
  -h, --help          show this text
The n-th CONNECT_REQ follows the n-th script of all --call and --script
options in order; the last one repeats. Without any: "conf=0".

CALL: items separated by commas, each NAME[=VALUE][*COUNT][@MS]; MS is the
time after the CONNECT_REQ arrived (default 0), numbers are decimal or 0x hex:
  conf=INFO             Info of the CONNECT_CONF (default 0); a call refused
                        with Info other than 0 has no indications
  conf=none             no CONNECT_CONF at all: the controller swallows the
                        request and the call has no indications (drop, die
                        and restart still come)
  info[=N][*COUNT][@MS] INFO_IND with Info number N (default 0x8001) and an
                        empty Info element, COUNT times (default 1, up to 100)
  active[@MS]           CONNECT_ACTIVE_IND
  disconnect[=R][@MS]   DISCONNECT_IND with Reason R (default 0x3490)
  disconnect=none       the call never ends by itself
  hangup=R[@MS]         the answer to the application's hang-up: Reason R
                        (default 0), MS after the DISCONNECT_CONF (default 0)
  drop[@MS]             close the application's connection
  die[@MS]              exit the simulator
  restart=DOWN[@MS]     close every connection and the listening socket, stay
                        away DOWN milliseconds, then listen again on the same
                        port; applications must register anew
A call accepted with Info 0 and none of disconnect, drop or die ends with
DISCONNECT_IND Reason 0x3490 at once; restart does not end it by itself.
Examples:
  conf=0,info,active@500,disconnect=0x3490@2000
  conf=0,disconnect=none,hangup=0x3490@1500
  conf=0,info*5@200,disconnect=0x3491@200     six indications in one write
  conf=0,disconnect=0x3491@100,restart=2000@300

The CONNECT_CONF carries the message number of the CONNECT_REQ and, with
Info 0, a new PLCI: controller | n << 8, n = 1, 2, ... 255, 1, ..., skipping
PLCIs still live; a refused call gets the controller as PLCI, an unconfirmed
one none. Indications
carry message numbers 1, 2, ... across all calls.

Calls are cleared as by a controller: a PLCI is live from its CONNECT_CONF
(Info 0) until the application's DISCONNECT_RESP, its connection closes or
the controller restarts. A DISCONNECT_REQ is answered by a DISCONNECT_CONF
with the request's message number:
  - live PLCI, call still up: Info 0, then DISCONNECT_IND with the hangup
    Reason; the call's pending indications are dropped (drop, die and
    restart still come)
  - live PLCI whose DISCONNECT_IND went out or is under way: Info 0 only
  - any other PLCI: Info 0x2002 (illegal PLCI) only
Indications of a call whose DISCONNECT_IND went out are not sent.

Everything made in one round (the answers to what arrived, the events due)
goes to a connection in one write; indications due at the same time arrive
back to back. A restart ends all calls, numbers PLCIs from 1 again and goes
on counting ApplIDs; the n-th CONNECT_REQ still follows the n-th script.

Output: one line per event on standard output, flushed at once:
  listening port=N                      (again after a restart)
  accept conn=C                         an application connected
  register conn=C applid=N bytes=HEX    a registration, answered with ApplID N
  answer-register conn=C applid=N       that answer, when --register-delay-ms held it
  release conn=C applid=N bytes=HEX
  profile conn=C controller=N bytes=HEX
  control conn=C function=N bytes=HEX   another control request, unanswered
  recv CONNECT_REQ conn=C applid=N msgnr=M call=K bytes=HEX
                                        the K-th call (counting all)
  recv NAME conn=C applid=N msgnr=M plci=0x... [call=K] bytes=HEX
                                        any other message; call=K while its
                                        PLCI is live on that connection
  burst conn=C messages=N               the N send lines below go out in
                                        one write
  send NAME conn=C applid=N msgnr=M plci=0x... [info=|reason=0x...] bytes=HEX
  drop conn=C | close conn=C            the simulator or the application
                                        closed the connection
  restart port=N down_ms=D              the controller goes away for D ms
  bad-frame conn=C bytes=HEX            unreadable input; the connection is
                                        closed
  exit reason=signal|time|die
NAME is CONNECT_REQ, DISCONNECT_IND, ... or MSG_cc_ss; HEX is the whole CAPI
message in lower-case hex.

Exit status: 0 after SIGTERM, SIGINT, --exit-after-ms or die; 2 bad command
line or socket error (message on standard error).
)usage";

namespace {

constexpr std::uint64_t kMaxApplId = 1023;
constexpr std::uint64_t kMaxMilliseconds = 86'400'000;
// Every option apart from help takes a value; a name not listed here is rejected before any value
// is taken.
constexpr std::array<std::string_view, 6> kValueOptions {
    "--port", "--applid", "--call", "--script", "--exit-after-ms", "--register-delay-ms"};

// The value of "--name VALUE" or "--name=VALUE"; advances i past it.
std::string_view takeValue(std::span<const char *const> args, std::size_t &i, std::string_view name,
    std::optional<std::string_view> inlineValue)
{
    // An inline value wins even when empty: "--call=" parses the empty script, while "--port="
    // fails in parseNumber.
    if (inlineValue)
        return *inlineValue;
    if (i + 1 >= args.size())
        throw UsageError(std::string(name) + " needs a value");
    // The next argument is taken whatever it looks like, so "--call --help" hands "--help" to
    // parseCallScript, which throws for an unknown item instead of showing help.
    return args[++i];
}

} // namespace

std::optional<Options> parseArguments(std::span<const char *const> args)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> inlineValue;
        // Only arguments starting with "--" are split at their first '=', so "--call=conf=0" keeps
        // "conf=0" as its value and "-h=1" stays whole and is rejected as unknown.
        if (const auto equals = name.find('=');
            name.starts_with("--") && equals != std::string_view::npos) {
            inlineValue = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        // Help returns at once, so later arguments go unchecked; bad earlier ones have already
        // thrown.
        if (name == "-h" || name == "--help")
            return std::nullopt;
        if (std::ranges::find(kValueOptions, name) == kValueOptions.end())
            throw UsageError("unknown option '" + std::string(args[i]) + "'");
        const std::string_view value = takeValue(args, i, name, inlineValue);
        if (name == "--port") {
            // Port 0 passes, and the bound of 0xFFFF keeps the cast lossless; a repeated option
            // overwrites the earlier value.
            options.port = static_cast<std::uint16_t>(parseNumber(name, value, 0xFFFF));
        } else if (name == "--applid") {
            options.firstApplId = static_cast<std::uint16_t>(parseNumber(name, value, kMaxApplId));
            // parseNumber allows 0, so the lower bound of 1 is checked here; kMaxApplId keeps the
            // value within 16 bits.
            if (options.firstApplId == 0)
                throw UsageError("--applid expects a number from 1 to 1023");
        } else if (name == "--call") {
            // Each --call or --script appends, so "--call A --script F --call B" gives A, then F's
            // lines, then B.
            options.scripts.push_back(parseCallScript(value));
        } else if (name == "--script") {
            // A file of only blank or comment lines adds nothing; its errors arrive already
            // prefixed with path and line.
            auto scripts = readScriptFile(std::string(value));
            options.scripts.insert(options.scripts.end(), scripts.begin(), scripts.end());
        } else if (name == "--register-delay-ms") {
            options.registerDelay =
                std::chrono::milliseconds(parseNumber(name, value, kMaxMilliseconds));
        } else {
            // Reached only for --exit-after-ms, the one value option left after the checks above.
            options.exitAfter =
                std::chrono::milliseconds(parseNumber(name, value, kMaxMilliseconds));
        }
    }
    // The empty script parses to confInfo 0 with one DISCONNECT_IND at time 0 with the default
    // Reason 0x3490, the "conf=0" behaviour the usage text names.
    if (options.scripts.empty())
        options.scripts.push_back(parseCallScript(""));
    return options;
}

} // namespace telvarin::sim::capi
