#pragma once

#include "dialout/CapiBinding.h"

#include <QString>

#include <optional>

class CallMemory;
class CallMemoryFile;
class CallStatistics;
class CapiLibrary;
class DialOutTrace;
class WatchdogCounter;
struct Settings;

// Line 1 of the dial-out: rings the handsets over CAPI for the calls waiting in call memory 1,
// one at a time. A call stays until a handset takes it; an unanswered call is dialled again
// after a pause and given up at the first hang-up at which its counter stands at 30. While
// nobody answers it drives the watchdog counter up and, once per run, reports the fault to the
// fault-target handset. Driven by tick() once a second; owns line 1's CAPI registration, and
// while the controller is away its attempts end by time-out.
class LineOneDialer
{
public:
    struct Services
    {
        CapiLibrary &capi; // must outlive the dialer
        CallMemory &memory1;
        CallMemoryFile &memoryFile;
        DialOutTrace &trace;
        Settings &settings; // the dialer shortens Doppelt_Sperre when a call is taken
        WatchdogCounter &watchdog;
        QString &letzter_Ruf; // the room of the last call ended on either line
        CallStatistics &statistics; // counts line 1's attempts, outcomes and fault reports
    };

    explicit LineOneDialer(Services services);
    ~LineOneDialer() { release(); }
    Q_DISABLE_COPY_MOVE(LineOneDialer)

    // Once, when line 1 starts: Msg_Nummer back to 0, register with CAPI, then restore call
    // memory 1 from its file.
    void start();
    // Every second: one CAPI message (or, while the controller is away, the count towards the
    // next registration), the pause before a repetition, the next call, the ring time-out, the
    // fault report.
    void tick();
    // Ends the CAPI registration for good: no further attempts to register.
    void release() { m_capi.release(); }

    // Chooses the fault target placed while a call rang, if it still waits, else the first
    // waiting call behind the write position (then from slot 0 on), and dials it; with
    // nothing waiting, nothing is dialled.
    void call_now();
    // One dial attempt for the call in slot sp_add_to_call; saves the memory and advances the
    // message number even while a call is in progress, which it then leaves alone.
    void modem_call(const QString &Ziel);
    // Ends the current call and settles slot sp_add_to_call: a taken call (or one whose counter
    // already stands at 30) leaves the memory, an unanswered one counts one attempt more.
    void modem_auflegen();
    // The current call's DISCONNECT_IND: "Normal call clearing" is a taken call.
    void endOfCall(qint16 Reason);

    // The characters of a dial string that can be dialled: the digits and #, after a leading
    // "+0" became "0" or a leading "+" became "00".
    static QString toLegalNumber(const QString &text);

    qint16 sp_add_to_call() const { return m_sp_add_to_call; }
    qint16 anzahl_Rufe() const { return m_anzahl_Rufe; }
    qint16 abgenommen() const { return m_abgenommen; }
    qint16 warten() const { return m_warten; }
    qint16 Modemfehler() const { return m_Modemfehler; }
    qint16 naechterRuf() const { return m_naechterRuf; }
    qint16 stoerung() const { return m_stoerung; }
    // The room of the call in progress; empty while the line is idle.
    const QString &aktiver_Ruf1() const { return m_aktiver_Ruf1; }
    // Ticks since the call started (1 at the start), 0 without a call.
    qint16 Rufdauer1() const { return m_Rufdauer1; }
    const CapiBinding &capi() const { return m_capi; }

private:
    // The attempt counter of slot sp_add_to_call.
    qint16 attempts() const;
    bool idle() const { return m_aktiver_Ruf1.isEmpty(); }
    // Sends the CONNECT_REQ for the room, with the "Anruf begonnen" line; nothing for a
    // number without a digit.
    void dial(const QString &Ziel);
    // CAPI is registered again: a ringing attempt that no controller got is dialled afresh, a
    // call waiting for its repetition ends its pause.
    void controllerBack();
    // "<application id>, <PLCI>" for the trace lines.
    QString callIds(qint32 plci) const;
    void ringTimeOut();
    bool faultReportDue() const;
    void reportFault();
    // The slot of the fault target placed while a call rang, while it still waits.
    std::optional<int> waitingFaultTarget() const;

    Services m_services;
    CapiBinding m_capi;

    qint16 m_sp_add_to_call = 0;
    qint16 m_anzahl_Rufe = 0;
    qint16 m_abgenommen = 0;
    qint16 m_warten = 0;
    qint16 m_Modemfehler = 0;
    qint16 m_naechterRuf = 0;
    qint16 m_stoerung = 0;
    QString m_aktiver_Ruf1;
    qint16 m_Rufdauer1 = 0;
    // Placed while a call rang: dialled as soon as the line is free.
    std::optional<int> m_faultTarget;
};
