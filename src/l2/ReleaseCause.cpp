#include "l2/ReleaseCause.h"

#include "dialout/CapiInfoText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace {

constexpr int kCauseReasonBase = 0x3480;
constexpr int kLastCause = 127;
constexpr int kInterworking = 127;
constexpr int kNormalCallClearing = 16;

struct StatusCause
{
    int status;
    int cause;
};

// RFC 3398, SIP final responses to ISUP causes; ascending.
constexpr auto kStatusCauses = std::to_array<StatusCause>({
    {400, 41}, // Bad Request: temporary failure
    {401, 21}, // Unauthorized: call rejected
    {402, 21}, // Payment Required
    {403, 21}, // Forbidden
    {404, 1}, // Not Found: unallocated number
    {405, 63}, // Method Not Allowed: service or option not available
    {406, 79}, // Not Acceptable: service or option not implemented
    {407, 21}, // Proxy Authentication Required
    {408, 102}, // Request Timeout: recovery on timer expiry
    {410, 22}, // Gone: number changed
    {413, 127}, // Request Entity Too Large: interworking
    {414, 127}, // Request-URI Too Long
    {415, 79}, // Unsupported Media Type
    {416, 127}, // Unsupported URI Scheme
    {420, 127}, // Bad Extension
    {421, 127}, // Extension Required
    {423, 127}, // Interval Too Brief
    {480, 18}, // Temporarily Unavailable: no user responding
    {481, 41}, // Call/Transaction Does Not Exist
    {482, 25}, // Loop Detected: exchange routing error
    {483, 25}, // Too Many Hops
    {484, 28}, // Address Incomplete: invalid number format
    {485, 1}, // Ambiguous
    {486, 17}, // Busy Here: user busy
    {488, 65}, // Not Acceptable Here: bearer capability not implemented
    {500, 41}, // Server Internal Error: temporary failure
    {501, 79}, // Not Implemented
    {502, 38}, // Bad Gateway: network out of order
    {503, 41}, // Service Unavailable: temporary failure
    {504, 102}, // Server Time-out
    {505, 127}, // Version Not Supported
    {513, 127}, // Message Too Large
    {600, 17}, // Busy Everywhere
    {603, 21}, // Decline: call rejected
    {604, 1}, // Does Not Exist Anywhere
    {606, 65}, // Not Acceptable
});

static_assert(std::is_sorted(kStatusCauses.begin(), kStatusCauses.end(),
    [](const StatusCause &a, const StatusCause &b) { return a.status < b.status; }));

bool hasText(int cause)
{
    static const QString fallback = Capi_Info_Text(0);
    return Capi_Info_Text(static_cast<qint16>(kCauseReasonBase | cause)) != fallback;
}

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x))
               == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::string causeText(int cause)
{
    cause = std::clamp(cause, 0, kLastCause);
    if (!hasText(cause))
        cause |= 0x0F; // the unspecified cause of its class
    if (!hasText(cause))
        cause = 31; // class 0 and 1 share "Normal, unspecified"
    return Capi_Info_Text(static_cast<qint16>(kCauseReasonBase | cause)).toStdString();
}

int causeOfStatus(int status)
{
    const auto found = std::lower_bound(kStatusCauses.begin(), kStatusCauses.end(), status,
        [](const StatusCause &entry, int wanted) { return entry.status < wanted; });
    return found != kStatusCauses.end() && found->status == status ? found->cause : kInterworking;
}

int causeOfRejection(int status, std::optional<int> reasonCause)
{
    if (reasonCause && *reasonCause != kNormalCallClearing)
        return *reasonCause;
    return causeOfStatus(status);
}

std::optional<int> q850Cause(std::string_view protocol, std::string_view cause)
{
    if (!equalsIgnoringCase(trimmed(protocol), "Q.850"))
        return std::nullopt;
    const std::string_view digits = trimmed(cause);
    int value = -1;
    const char *const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || error != std::errc {} || stop != end || value < 0 || value > kLastCause)
        return std::nullopt;
    return value;
}
