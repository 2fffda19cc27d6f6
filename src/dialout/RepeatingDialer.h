#pragma once

#include "dialout/LineTransport.h"
#include "intake/CallLedger.h"

#include <QString>

#include <functional>
#include <optional>

class CallStatistics;
class DialOutTrace;
class DuplicateWindow;
class WatchdogCounter;
struct Settings;

// Rings the handsets for the calls waiting in one call memory, one at a time, over the line's
// transport. A call stays until a handset takes it; while several wait, each gets its attempt
// before any gets another (fault reports first), the next following at once; a lone unanswered
// call is dialled again after a pause; a call is given up at the first hang-up at which its
// counter stands at 30. While nobody answers it drives the watchdog counter up and, once per
// run, reports the fault to the fault-target handset. Every outcome settles the call it names,
// and only the current attempt's. Driven by tick(), once per dial tick.
class RepeatingDialer
{
public:
    struct Services
    {
        int line; // 1 or 2: the memory it dials, the line it counts for
        LineTransport &transport;
        CallLedger &ledger;
        DialOutTrace &trace;
        const Settings &settings;
        WatchdogCounter &watchdog;
        DuplicateWindow &duplicates; // told of every call that ended
        CallStatistics &statistics; // counts the line's attempts, outcomes and fault reports
        // Where calls can go now; the fault report of a line that cannot dial goes to the
        // other line.
        std::function<LineAvailability()> lines;
    };

    explicit RepeatingDialer(Services services);

    void start() { m_s.transport.start(); }
    // Once a dial tick: the line's news, overflow and moved calls, the next call, the ring
    // time-out, the fault report.
    void tick();
    // Dials the waiting call that is due first, if the line is idle and can dial.
    void call_now();
    // Ends the current attempt as unanswered (the operator clears the memory, for instance).
    void modem_auflegen();

    // The room of the call in progress; empty while the line is idle.
    const QString &aktiver_Ruf() const;
    CallId currentCall() const { return m_attempt ? m_attempt->call : 0; }
    // Ticks since the attempt started (1 at the start), 0 without one.
    qint16 Rufdauer() const { return m_attempt ? m_attempt->ticks : 0; }
    // The slot of the call being dialled, or dialled last while it still waits.
    std::optional<int> sp_add_to_call() const;
    // Idle ticks counted towards the repetition of an unanswered call.
    qint16 warten() const { return m_warten; }
    bool Modemfehler() const { return m_Modemfehler; }
    bool stoerung() const { return m_stoerung; }

private:
    struct Attempt
    {
        CallId call = 0;
        QString room;
        qint16 ticks = 1;
        bool answered = false;
    };

    bool idle() const { return !m_attempt; }
    // The counter of the call dialled last, 0 once it has left.
    qint16 lastAttempts() const;
    bool nextIsDue() const;
    void modem_call(int slot);
    void answered(CallId call);
    void ended(CallId call, const LineTransport::Outcome &outcome);
    void ringTimeOut();
    // Ends the current attempt and settles its call: taken (or at its 30th attempt) it leaves,
    // otherwise it counts one attempt more.
    void settle(qint16 abgenommen);
    bool faultReportDue() const;
    void reportFault();

    Services m_s;
    std::optional<Attempt> m_attempt;
    CallId m_lastCall = 0;
    qint16 m_anzahl_Rufe = 0; // calls waiting when the current or last attempt began
    qint16 m_warten = 0;
    bool m_naechsterRuf = false;
    bool m_Modemfehler = false;
    bool m_stoerung = false;
    bool m_usable = true; // the transport could dial at the last tick
};
