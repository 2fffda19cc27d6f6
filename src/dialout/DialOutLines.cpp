#include "dialout/DialOutLines.h"

DialOutLines::DialOutLines(const Services &s)
    : m_file1(s.App_Pfad + QStringLiteral("/last_Calls.txt"), s.memory1)
    , m_file2(s.App_Pfad + QStringLiteral("/last_Calls2.txt"), s.memory2)
    , m_trace(s.recordList, s.protocol, s.clock)
    , m_line1({s.capi, s.memory1, m_file1, m_trace, s.settings, s.watchdog, m_letzter_Ruf,
          s.statistics})
    , m_line2({s.App_Pfad, s.starter, s.memory2, m_file2, m_trace, s.settings, s.watchdog,
          m_letzter_Ruf, s.statistics})
{
}

void DialOutLines::start()
{
    m_line1.start();
    m_line2.start();
}

void DialOutLines::modem_auflegen(int line)
{
    if (line == 2)
        m_line2.modem_auflegen();
    else
        m_line1.modem_auflegen();
}

void DialOutLines::last_calls_save(int line)
{
    (line == 2 ? m_file2 : m_file1).last_calls_save();
}
