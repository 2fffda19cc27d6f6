#pragma once

#include "dialout/CapiLine.h"
#include "dialout/DialOutRecords.h"
#include "dialout/DiallerLine.h"
#include "dialout/RepeatingDialer.h"
#include "intake/DialOut.h"

class CapiLibrary;
class DuplicateWindow;
class ProgramStarter;

// The two dial-out lines together: line 1 over CAPI, line 2 through the external dialler, each
// a repeating dialer over its transport, with their trace.
class DialOutLines final : public DialOut
{
public:
    struct Services
    {
        QString App_Pfad;
        CapiLibrary &capi; // must outlive the lines
        ProgramStarter &starter;
        CallLedger &ledger;
        RecordList &recordList;
        const ProtocolFiles &protocol;
        const Clock &clock;
        const Settings &settings;
        WatchdogCounter &watchdog;
        DuplicateWindow &duplicates;
        CallStatistics &statistics;
    };

    explicit DialOutLines(const Services &services);

    // Line 1 registers with CAPI; the calls come from the ledger, which has loaded them.
    void start();

    RepeatingDialer &line1() { return m_line1; }
    RepeatingDialer &line2() { return m_line2; }
    const RepeatingDialer &line1() const { return m_line1; }
    const RepeatingDialer &line2() const { return m_line2; }
    CapiLine &capiLine() { return m_capiLine; }
    const CapiLine &capiLine() const { return m_capiLine; }

    LineAvailability lines() const override;
    void call_now() override { m_line1.call_now(); }
    void modem_auflegen(int line) override;

private:
    const Settings &m_settings;
    DialOutTrace m_trace;
    CapiLine m_capiLine;
    DiallerLine m_diallerLine;
    RepeatingDialer m_line1;
    RepeatingDialer m_line2;
};
