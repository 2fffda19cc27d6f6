#include "l2/SofiaLog.h"

#include <sofia-sip/su_log.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view kWithheld = "(withheld)";

void filtered(void *stream, char const *format, va_list arguments)
{
    const std::string &secret = *static_cast<const std::string *>(stream);
    char line[4096];
    std::vsnprintf(line, sizeof line, format, arguments);
    std::string text(line);
    if (!secret.empty()) {
        for (auto at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + kWithheld.size()))
            text.replace(at, secret.size(), kWithheld);
    }
    std::fputs(text.c_str(), stderr);
}

} // namespace

SofiaLogFilter::SofiaLogFilter(std::string secret)
    : m_secret(std::move(secret))
{
    for (const char *variable : {"TPORT_DUMP", "TPORT_CAPT"})
        ::unsetenv(variable);
    su_log_redirect(su_log_default, &filtered, &m_secret);
}

SofiaLogFilter::~SofiaLogFilter()
{
    su_log_redirect(su_log_default, nullptr, nullptr);
    explicit_bzero(m_secret.data(), m_secret.size());
}
