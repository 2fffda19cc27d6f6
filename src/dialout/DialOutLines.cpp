#include "dialout/DialOutLines.h"

#include "config/Settings.h"

DialOutLines::DialOutLines(const Services &s)
    : m_settings(s.settings)
    , m_trace(s.recordList, s.protocol, s.clock)
    , m_capiLine(s.capi, m_trace, s.settings)
    , m_diallerLine(s.App_Pfad, s.starter, m_trace, s.settings, s.clock)
    , m_line1({1, m_capiLine, s.ledger, m_trace, s.settings, s.watchdog, s.duplicates, s.statistics,
          [this] { return lines(); }})
    , m_line2({2, m_diallerLine, s.ledger, m_trace, s.settings, s.watchdog, s.duplicates,
          s.statistics, [this] { return lines(); }})
{
}

void DialOutLines::start()
{
    m_line1.start();
    m_line2.start();
}

LineAvailability DialOutLines::lines() const
{
    return {
        m_line1.currentCall(), m_capiLine.usable(), m_capiLine.configured(), m_settings.MSN2 > 0};
}

void DialOutLines::modem_auflegen(int line)
{
    (line == 2 ? m_line2 : m_line1).modem_auflegen();
}
