/*
 * Turns the simulator's arguments into SenderOptions. Each argument is either --help, --crlf or a
 * name looked up in a table of value options, whose setters write into a ParseState. Records are
 * kept as decoded text or parsed data-record lists until the whole line is read. finish then
 * checks the required parts and frames every record with the final header and CR LF setting.
 * FrameError from decoding is rethrown as UsageError so that main reports it with the usage text.
 */
#include "sender_options.h"

#include "espa_frame.h"
#include "serial_port.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <variant>

namespace telvarin::sim {

const std::string_view usageText =
    R"usage(Usage: telvarin-nurse-call-sim --device PATH [OPTION...] RECORD...

Sends nurse-call records over a serial device as the control station of an
ESPA 4.4.4 exchange. Each record, in order, runs one exchange: the selection
EOT "1" ENQ "2" ENQ until the receiver answers ACK, the record, the optional
second ACK, then EOT.

Records (at least one; any mix, sent in the order given):
  --record TEXT                 a fixed-layout line, sent as it is
  --espa ID=VALUE[;ID=VALUE...] an ESPA 4.4.4 block: SOH header STX, the data
                                records (ID US VALUE, separated by RS), ETX, BCC

Options:
  --device PATH         serial device (required)
  --baud N              1200, 2400, 4800, 9600 (default), 19200, 38400, 57600
                        or 115200; always raw, 8 data bits, no parity,
                        1 stop bit, no flow control
  --ack-timeout-ms N    wait for the ACK to a selection (default 2000, 1..3600000)
  --retries N           repeat an unanswered selection up to N more times
                        (default 3, so at most 4 attempts; 0..1000)
  --second-ack-ms N     wait for the ACK to a record (default 1000; 0 = do not wait)
  --pause-ms N          pause between records (default 0)
  --header H            header of every --espa block (default "1")
  --crlf                append CR LF to every --record line
  -h, --help            show this text
Options also take the form --name=VALUE.

TEXT, ID, VALUE and H are UTF-8 text of Latin-1 characters and go out as
Latin-1 bytes; \xHH stands for the byte HH and \\ for a backslash, so \x3B
puts a ';' into an ESPA value. Control bytes are not checked, so malformed
frames can be sent on purpose.

Output: one line per event on standard output, "EVENT record=N [KEY=VALUE]":
  selection-ack record=N attempt=A      the selection was acknowledged
  no-ack record=N attempt=A             no ACK to the selection in time
  record-sent record=N bytes=B          the record went out
  second-ack record=N                   the record was acknowledged
  no-second-ack record=N                no ACK to the record in time
  unexpected-byte record=N byte=0xHH    a byte other than the awaited ACK, or
                                        one that came late; ignored
  eot-sent record=N                     EOT ended the exchange
Sending stops after the first record whose selection is never acknowledged.

Exit status: 0 all records sent, 1 a selection never acknowledged,
2 bad command line or device error (message on standard error).
)usage";

namespace {

// Upper bound for every millisecond option: one hour.
constexpr long kMaxMilliseconds = 3'600'000;
constexpr long kMaxRetries = 1000;

// A --record line (decoded) or an --espa list (parsed); framed once the
// whole command line is known, since --crlf and --header may come later.
using PendingRecord = std::variant<std::string, std::vector<DataRecord>>;

struct ParseState
{
    SenderOptions options;
    // Used as raw bytes, so the default header is the single byte 31h.
    std::string header = "1";
    bool crlf = false;
    std::vector<PendingRecord> records;
};

// from_chars takes an optional '-' but no '+', spaces or trailing text, so "12ms", " 5" and "" all
// fail here, as does any value outside min..max.
long parseNumber(std::string_view name, std::string_view text, long min, long max)
{
    long value = 0;
    const char *const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc {} || stop != end || value < min || value > max)
        throw UsageError(std::string(name) + " expects a whole number from " + std::to_string(min)
                         + " to " + std::to_string(max) + ", not '" + std::string(text) + "'");
    return value;
}

std::chrono::milliseconds parseMilliseconds(std::string_view name, std::string_view text, long min)
{
    return std::chrono::milliseconds {parseNumber(name, text, min, kMaxMilliseconds)};
}

// The 1..115200 range check runs first, so a huge number gets the range message; a rate in range
// that termiosSpeed lacks, such as 300, gets the unsupported message.
speed_t parseSpeed(std::string_view name, std::string_view text)
{
    const auto speed = termiosSpeed(static_cast<int>(parseNumber(name, text, 1, 115200)));
    if (!speed)
        throw UsageError(std::string(name) + ": unsupported baud rate " + std::string(text));
    return *speed;
}

struct ValueOption
{
    std::string_view name;
    // Captureless lambdas in the table convert to this pointer; the option name is passed along so
    // messages can quote it.
    void (*set)(ParseState &state, std::string_view name, std::string_view value);
};

// Names are matched whole, so "--dev" is unknown. A repeated scalar option keeps its last value,
// while each --record and --espa appends a record in command-line order.
constexpr std::array<ValueOption, 9> valueOptions {{
    {"--device", [](ParseState &s, std::string_view, std::string_view v) { s.options.device = v; }},
    {"--baud", [](ParseState &s, std::string_view n,
                   std::string_view v) { s.options.speed = parseSpeed(n, v); }},
    {"--ack-timeout-ms",
        [](ParseState &s, std::string_view n, std::string_view v) {
            s.options.ackTimeout = parseMilliseconds(n, v, 1);
        }},
    {"--retries",
        [](ParseState &s, std::string_view n, std::string_view v) {
            s.options.retries = static_cast<int>(parseNumber(n, v, 0, kMaxRetries));
        }},
    {"--second-ack-ms",
        [](ParseState &s, std::string_view n, std::string_view v) {
            s.options.secondAckTimeout = parseMilliseconds(n, v, 0);
        }},
    {"--pause-ms", [](ParseState &s, std::string_view n,
                       std::string_view v) { s.options.pause = parseMilliseconds(n, v, 0); }},
    {"--header",
        [](ParseState &s, std::string_view, std::string_view v) { s.header = decodeText(v); }},
    {"--record", [](ParseState &s, std::string_view,
                     std::string_view v) { s.records.emplace_back(decodeText(v)); }},
    {"--espa", [](ParseState &s, std::string_view,
                   std::string_view v) { s.records.emplace_back(parseDataRecords(v)); }},
}};

void apply(const ValueOption &option, ParseState &state, std::string_view value)
{
    try {
        // Only FrameError is wrapped here; a UsageError from parseNumber or parseSpeed already
        // names the option and passes through.
        option.set(state, option.name, value);
    } catch (const FrameError &error) {
        throw UsageError(
            std::string(option.name) + " '" + std::string(value) + "': " + error.what());
    }
}

std::string frameRecord(const PendingRecord &record, const ParseState &state)
{
    // The header and crlf are read from the finished state, so "--espa 1=A --header 2" still
    // frames with header 2.
    if (const auto *data = std::get_if<std::vector<DataRecord>>(&record))
        return espaBlock(state.header, *data);
    const auto &line = std::get<std::string>(record);
    return state.crlf ? line + "\r\n" : line;
}

SenderOptions finish(ParseState &state)
{
    // An empty --device= value ends up here too.
    if (state.options.device.empty())
        throw UsageError("--device is required");
    if (state.records.empty())
        throw UsageError("give at least one --record or --espa");
    for (const auto &record : state.records)
        state.options.records.push_back(frameRecord(record, state));
    // state is not used after this, so its options can be moved out.
    return std::move(state.options);
}

} // namespace

std::optional<SenderOptions> parseArguments(std::span<const char *const> args)
{
    ParseState state;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Returns at once, so arguments after it go unchecked; one earlier that fails has already
        // thrown.
        if (arg == "--help" || arg == "-h")
            return std::nullopt;
        // Matched exactly, so "--crlf=x" is taken as a name, not found, and reported as unknown.
        if (arg == "--crlf") {
            state.crlf = true;
            continue;
        }
        // Splits at the first '=' only, so "--espa=1=A" gives option --espa with value "1=A".
        const std::size_t equals = arg.find('=');
        const auto option =
            std::ranges::find(valueOptions, arg.substr(0, equals), &ValueOption::name);
        if (option == valueOptions.end())
            throw UsageError("unknown argument '" + std::string(arg) + "'");
        // "--name=" passes an empty value; otherwise the next argument is consumed as the value
        // even if it looks like an option, so "--device --help" sets the device to "--help".
        if (equals != std::string_view::npos)
            apply(*option, state, arg.substr(equals + 1));
        else if (++i < args.size())
            apply(*option, state, args[i]);
        else
            throw UsageError(std::string(arg) + " needs a value");
    }
    return finish(state);
}

} // namespace telvarin::sim
