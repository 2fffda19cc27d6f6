/*
 * Sends every sofia-sip module log through one SofiaLogFilter. The constructor silences each
 * module that no environment variable asks for and redirects all of them to toStandardError,
 * passing the filter as the stream pointer. toStandardError formats one piece of output and runs
 * it through filtered(), which works line by line. Because a line may arrive in several pieces,
 * m_lineOpen and m_inAuthorization carry the line state from one call to the next. The destructor
 * removes the redirects before it wipes the secrets, so the filter must outlive all of sofia's
 * logging.
 */
#include "l2/SofiaLog.h"

#include <sofia-sip/su_log.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

// The module logs of sofia-sip, each with its own variable.
extern "C" {
extern su_log_t iptsec_log[];
extern su_log_t nea_log[];
extern su_log_t nta_log[];
extern su_log_t nth_client_log[];
extern su_log_t nth_server_log[];
extern su_log_t nua_log[];
extern su_log_t soa_log[];
extern su_log_t sresolv_log[];
extern su_log_t stun_log[];
extern su_log_t tport_log[];
}

namespace {

// The text that replaces each secret and each Authorization header value.
constexpr std::string_view kWithheld = "(withheld)";
// A run of l2 that needs more than this to tell what happened is being flooded.
constexpr long kMaxLines = 2000;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size()
           && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
                  return std::tolower(static_cast<unsigned char>(a))
                         == std::tolower(static_cast<unsigned char>(b));
              });
}

bool isAuthorizationLine(std::string_view line)
{
    // Leading spaces, tabs and '>' are skipped, so indented or quoted header lines are still
    // recognised.
    const auto start = line.find_first_not_of(" \t>");
    if (start == std::string_view::npos)
        return false;
    line.remove_prefix(start);
    return startsWithIgnoringCase(line, "authorization")
           || startsWithIgnoringCase(line, "proxy-authorization");
}

void toStandardError(void *stream, char const *format, va_list arguments)
{
    auto &filter = *static_cast<SofiaLogFilter *>(stream);
    va_list copy;
    va_copy(copy, arguments);
    // This first call only measures the length; it works on a copy because a va_list cannot be
    // reused once it has been consumed. Empty or failed formatting drops the piece.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return;
    // One extra byte for vsnprintf's terminating NUL, which the resize then removes.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    const std::string shown = filter.filtered(std::move(text));
    std::fputs(shown.c_str(), stderr);
}

// Each writes to standard error by itself unless redirected.
su_log_t *moduleLogs[] = {su_log_default, iptsec_log, nea_log, nta_log, nth_client_log,
    nth_server_log, nua_log, soa_log, sresolv_log, stun_log, tport_log};

} // namespace

std::string base64(const std::string &text)
{
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    // Each group of up to 3 bytes yields count+1 alphabet characters, padded with '=' to 4. For
    // example, "a" (count 1) gives "YQ==".
    for (std::size_t at = 0; at < text.size(); at += 3) {
        unsigned group = 0;
        const std::size_t count = std::min<std::size_t>(3, text.size() - at);
        for (std::size_t i = 0; i < 3; ++i)
            group = (group << 8U) | (i < count ? static_cast<unsigned char>(text[at + i]) : 0U);
        for (std::size_t i = 0; i < 4; ++i)
            encoded += i <= count ? alphabet[(group >> (18 - 6 * i)) & 0x3FU] : '=';
    }
    return encoded;
}

SofiaLogFilter::SofiaLogFilter(std::vector<std::string> secrets)
    : m_secrets(std::move(secrets))
{
    // Empty secrets are removed because find("") would match at every position.
    std::erase_if(m_secrets, [](const std::string &secret) { return secret.empty(); });
    for (const char *variable : {"TPORT_DUMP", "TPORT_CAPT"})
        ::unsetenv(variable);
    // Quiet unless asked: a module logs only when its variable (or SOFIA_DEBUG for all) is set.
    for (su_log_t *log : moduleLogs) {
        // A module is turned down to level 0 unless its own variable or SOFIA_DEBUG is set.
        const bool asked =
            (log->log_env && std::getenv(log->log_env)) || std::getenv("SOFIA_DEBUG");
        if (!asked)
            su_log_set_level(log, 0);
        // Modules that were asked for are redirected too, so their output is filtered as well.
        su_log_redirect(log, &toStandardError, this);
    }
}

SofiaLogFilter::~SofiaLogFilter()
{
    // The redirects are undone first so that no callback reaches this object afterwards;
    // explicit_bzero then zeroes the secrets in a way the compiler may not drop.
    for (su_log_t *log : moduleLogs)
        su_log_redirect(log, nullptr, nullptr);
    for (std::string &secret : m_secrets)
        explicit_bzero(secret.data(), secret.size());
}

std::string SofiaLogFilter::filtered(std::string text)
{
    std::string shown;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, stop - start);
        start = stop;
        const bool continued = m_lineOpen; // the rest of a line an earlier piece began
        m_lineOpen = !line.ends_with('\n');
        if (!continued)
            m_inAuthorization = isAuthorizationLine(line);
        if (m_inAuthorization) {
            // The header's name stays, its value goes (sofia never folds the headers it writes).
            const auto colon = continued ? std::string::npos : line.find(':');
            line = (colon == std::string::npos
                           ? std::string()
                           : line.substr(0, colon + 1) + ' ' + std::string(kWithheld))
                   + (m_lineOpen ? "" : "\n");
        }
        for (const std::string &secret : m_secrets) {
            // The search resumes past the inserted "(withheld)", so replacement text is never
            // searched again.
            for (auto at = line.find(secret); at != std::string::npos;
                 at = line.find(secret, at + kWithheld.size()))
                line.replace(at, secret.size(), kWithheld);
        }
        if (m_lines > kMaxLines)
            continue;
        if (!m_lineOpen && ++m_lines > kMaxLines) {
            shown += "\nl2: sofia-sip's further log lines are dropped\n";
            continue;
        }
        shown += line;
    }
    return shown;
}
