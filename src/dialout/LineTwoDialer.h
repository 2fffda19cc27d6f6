#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class CallMemory;
class CallMemoryFile;
class CallStatistics;
class DialOutTrace;
class ProgramStarter;
class WatchdogCounter;
struct Settings;

// The two marker files in the program directory through which line 2 talks to the external
// dialler: disconnect.dat, which the dialler leaves when its call has ended, and L2_ok.dat,
// which line 2 writes before each start of the dialler.
class LineTwoMarkers
{
public:
    explicit LineTwoMarkers(const QString &App_Pfad);

    // Before a start of the dialler: disconnect.dat goes, L2_ok.dat is written afresh. False
    // when a disconnect.dat is still there afterwards (it could not be removed).
    bool prepareAttempt() const;
    // What disconnect.dat holds: its end reason, and whether the dialler has finished writing
    // it (it ends with its line end). Nothing while there is no such file.
    struct EndMarker
    {
        QString reason;
        bool complete = false;
    };
    std::optional<EndMarker> endMarker() const;

    // The first value of disconnect.dat's content: blanks skipped, a quoted value up to the
    // next double quote, any other up to the first comma or line end; empty when the content
    // holds none.
    static QString reasonOf(const QByteArray &content);

private:
    const QString m_disconnect;
    const QString m_ok;
};

// Line 2: rings the handsets for the calls of call memory 2 through the external dialler l2,
// one start of the program per attempt, and learns the end of each call from disconnect.dat.
// Repeats unanswered calls, gives them up, reports faults and keeps records as line 1 does,
// on its own state; tick() is meant to run every 1500 ms.
class LineTwoDialer
{
public:
    struct Services
    {
        QString App_Pfad; // where l2 and the marker files are
        ProgramStarter &starter;
        CallMemory &memory2;
        CallMemoryFile &memoryFile;
        DialOutTrace &trace;
        Settings &settings; // the dialer shortens Doppelt_Sperre when a call is taken
        WatchdogCounter &watchdog;
        QString &letzter_Ruf; // the room of the last call ended on either line
        CallStatistics &statistics; // counts line 2's attempts, outcomes and fault reports
    };

    explicit LineTwoDialer(Services services);

    // Once, when line 2 starts: restore call memory 2 from its file.
    void start();
    // Timer2: the end marker, the repetition pause, the next call, the time-out, the fault
    // report.
    void tick();
    // Chooses the fault target placed while a call rang, if it still waits, else the first
    // waiting call after the write position (then from slot 0 on), and dials it.
    void call_now();
    // One attempt: saves the memory and, while the line is idle, starts the dialler for the
    // chosen slot.
    void modem_call(const QString &Ziel);
    // Ends the current call and settles its slot; also the first step of clearing memory 2.
    void modem_auflegen();

    // The room of the call in progress; empty while the line is idle.
    const QString &aktiver_Ruf2() const { return m_aktiver_Ruf2; }
    // Ticks since the call started (1 at the start), 0 without a call.
    qint16 Rufdauer2() const { return m_Rufdauer2; }
    // The slot of call memory 2 being dialled or dialled last.
    qint16 sp_add_to_call2() const { return m_sp_add_to_call2; }
    // Idle ticks counted towards the repetition of an unanswered call.
    qint16 warten() const { return m_warten; }

private:
    // The attempt counter of slot sp_add_to_call2.
    qint16 attempts() const;
    bool idle() const { return m_aktiver_Ruf2.isEmpty(); }
    // disconnect.dat ended the call: "Normal call clearing" is a taken call.
    void endOfCall(const QString &reason);
    void ringTimeOut();
    bool faultReportDue() const;
    void reportFault();
    // The slot of a fault target placed while a call rang, while it still holds a call.
    std::optional<int> waitingFaultTarget() const;

    Services m_s;
    LineTwoMarkers m_markers;
    qint16 m_sp_add_to_call2 = 0;
    qint16 m_anzahl_Rufe2 = 0;
    qint16 m_abgenommen = 0;
    qint16 m_warten = 0;
    bool m_Modemfehler = false;
    bool m_naechterRuf = false;
    bool m_stoerung = false;
    QString m_aktiver_Ruf2;
    qint16 m_Rufdauer2 = 0;
    // A disconnect.dat that could not be removed before the current attempt belongs to an
    // earlier call and does not end this one.
    bool m_staleMarker = false;
    // Ticks at which the current call's disconnect.dat was found still being written.
    int m_unfinishedMarkerTicks = 0;
    // The fault target placed while a call rang: dialled as soon as the line is free.
    std::optional<int> m_faultTarget;
};
