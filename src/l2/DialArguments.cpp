/*
 * Parses the dialler's command line into DialArguments. Each of the first three arguments must
 * begin with '-'. The own number must parse as a 16-bit signed integer but is kept as its text,
 * the ring seconds must lie between 1 and kMaxRingSeconds, and the number to dial is reduced to
 * dialable characters, which must leave something. A fourth argument must be a valid call
 * identity. Any failure gives nothing.
 */
#include "l2/DialArguments.h"

#include <charconv>
#include <string_view>

namespace {

// The value behind the leading '-'.
std::optional<std::string_view> valueOf(const char *argument)
{
    const std::string_view text(argument);
    // A lone "-" or an argument without the dash is rejected; "-22" gives "22".
    if (!text.starts_with('-') || text.size() < 2)
        return std::nullopt;
    return text.substr(1);
}

std::optional<int> integer(std::string_view text, int min, int max)
{
    int value = 0;
    const char *const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars accepts neither a '+' nor leading blanks, and stop != end rejects trailing text
    // such as "45s". A minus is accepted: "--5" gives -5.
    if (error != std::errc {} || stop != end || value < min || value > max)
        return std::nullopt;
    return value;
}

// A dial string as a SIP system takes it: spaces, brackets, dashes and the like go; a '+' is
// kept where it leads.
std::string dialable(std::string_view text)
{
    std::string number;
    for (const char c : text) {
        // "+1 (23) 4-5" gives "+12345". A '+' anywhere after the first kept character is dropped.
        if ((c >= '0' && c <= '9') || c == '*' || c == '#' || (c == '+' && number.empty()))
            number += c;
    }
    // A lone '+' leaves nothing to dial, so parse rejects it.
    return number == "+" ? std::string() : number;
}

// "-id<N>" with N in plain decimal, 1 to 2^63-1: the digits as the program wrote them.
std::optional<std::int64_t> callIdentity(const char *argument)
{
    const std::string_view text(argument);
    if (!text.starts_with("-id"))
        return std::nullopt;
    const std::string_view digits = text.substr(3);
    // The first digit must be 1 to 9, which shuts out 0, leading zeros and signs. A value above
    // 2^63-1 makes from_chars report out of range.
    if (digits.empty() || digits.front() < '1' || digits.front() > '9')
        return std::nullopt;
    std::int64_t value = 0;
    const char *const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (error != std::errc {} || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<DialArguments> DialArguments::parse(std::span<const char *const> arguments)
{
    if (arguments.size() != 3 && arguments.size() != 4)
        return std::nullopt;
    std::optional<std::int64_t> callId;
    // callId is assigned inside the condition and stays empty when there are only three arguments.
    if (arguments.size() == 4 && !(callId = callIdentity(arguments[3])))
        return std::nullopt;
    const auto own = valueOf(arguments[0]);
    const auto number = valueOf(arguments[1]);
    const auto ring = valueOf(arguments[2]);
    // The own number is only checked: "-022" keeps its text "022".
    if (!own || !number || !ring || !integer(*own, -32768, 32767))
        return std::nullopt;
    const auto seconds = integer(*ring, 1, kMaxRingSeconds);
    // value_or(0) only lets the struct be built; a missing seconds value is rejected on the next
    // line.
    DialArguments parsed {std::string(*own), dialable(*number), seconds.value_or(0), callId};
    if (!seconds || parsed.number.empty())
        return std::nullopt;
    return parsed;
}

const char *DialArguments::usage()
{
    return "usage: l2 -<own number> -<number to dial> -<ring seconds> [-id<call identity>]\n"
           "  e.g. l2 -22 -0123 -45 -id7: rings 0123 for at most 45 seconds over SIP and leaves\n"
           "  the end reason (and the identity 7 on the line below it) in disconnect.dat in the\n"
           "  working directory.\n"
           "  The SIP settings are read from the settings store, section SIP.\n";
}
