#pragma once

#include <string>
#include <vector>

// While it lives, sofia-sip says nothing unless its own variables (SOFIA_DEBUG, NUA_DEBUG,
// TPORT_LOG, ...) ask it to, so a far end that sends garbage cannot fill the journal; what
// they let through reaches standard error with every secret and every Authorization header
// withheld, and no more than a bounded number of lines per run. The variables that would dump
// or capture whole messages into files are cleared.
class SofiaLogFilter
{
public:
    // The secrets: the password and what it may show as (base64 of user:password).
    explicit SofiaLogFilter(std::vector<std::string> secrets);
    SofiaLogFilter(const SofiaLogFilter &) = delete;
    SofiaLogFilter &operator=(const SofiaLogFilter &) = delete;
    ~SofiaLogFilter();

    // One piece of sofia's log output as it may be shown.
    std::string filtered(std::string text);

private:
    std::vector<std::string> m_secrets;
    bool m_inAuthorization = false; // the last piece ended inside an Authorization header
    bool m_lineOpen = false; // the last piece ended inside a line
    long m_lines = 0;
};

// base64 of the text, as a Basic challenge's answer would carry user:password.
std::string base64(const std::string &text);
