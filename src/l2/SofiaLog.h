#pragma once

#include <string>

// While it lives, sofia-sip's log lines (switched on by its own variables such as NUA_DEBUG
// or TPORT_LOG) reach standard error only with the password withheld; the variables that
// would dump or capture whole messages into files are cleared.
class SofiaLogFilter
{
public:
    explicit SofiaLogFilter(std::string secret);
    SofiaLogFilter(const SofiaLogFilter &) = delete;
    SofiaLogFilter &operator=(const SofiaLogFilter &) = delete;
    ~SofiaLogFilter();

private:
    std::string m_secret;
};
