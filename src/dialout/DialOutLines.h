#pragma once

#include "dialout/DialOutRecords.h"
#include "dialout/LineOneDialer.h"
#include "dialout/LineTwoDialer.h"
#include "intake/DialOut.h"

class CapiLibrary;
class ProgramStarter;

// The two dial-out lines together: line 1 over CAPI, line 2 through the external dialler,
// their call-memory files, their trace, and the room of the last call ended on either line.
class DialOutLines final : public DialOut
{
public:
    struct Services
    {
        QString App_Pfad;
        CapiLibrary &capi; // must outlive the lines
        ProgramStarter &starter;
        CallMemory &memory1;
        CallMemory &memory2;
        RecordList &recordList;
        const ProtocolFiles &protocol;
        const Clock &clock;
        Settings &settings;
        WatchdogCounter &watchdog;
        CallStatistics &statistics;
    };

    explicit DialOutLines(const Services &services);

    // Line 1 registers with CAPI; both lines restore their call memories from their files.
    void start();

    LineOneDialer &line1() { return m_line1; }
    LineTwoDialer &line2() { return m_line2; }

    QString aktiver_Ruf1() const override { return m_line1.aktiver_Ruf1(); }
    QString letzter_Ruf() const override { return m_letzter_Ruf; }
    // The end of the duplicate-call window: the next call for the same room is a new call.
    void clearLetzter_Ruf() { m_letzter_Ruf.clear(); }
    void call_now() override { m_line1.call_now(); }
    void modem_auflegen(int line) override;
    void last_calls_save(int line) override;

private:
    QString m_letzter_Ruf;
    CallMemoryFile m_file1;
    CallMemoryFile m_file2;
    DialOutTrace m_trace;
    LineOneDialer m_line1;
    LineTwoDialer m_line2;
};
