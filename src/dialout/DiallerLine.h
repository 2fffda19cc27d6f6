#pragma once

#include "dialout/LineTransport.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class Clock;
class DialOutTrace;
class ProgramRun;
class ProgramStarter;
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
    // What disconnect.dat holds: its end reason, the call it names in its second line (a
    // dialler that was given the call's identity writes it there), and whether the dialler
    // has finished writing it (it ends with its line end). Nothing while there is no such file.
    struct EndMarker
    {
        QString reason;
        std::optional<CallId> call;
        bool complete = false;
    };
    std::optional<EndMarker> endMarker() const;
    static EndMarker read(const QByteArray &content);

    // The first value of disconnect.dat's content: blanks skipped, a quoted value up to the
    // next double quote, any other up to the first comma or line end; empty when the content
    // holds none.
    static QString reasonOf(const QByteArray &content);

private:
    const QString m_disconnect;
    const QString m_ok;
};

// Line 2's transport: one run of the external dialler l2 per attempt, given the call's identity
// as its fourth argument (-id<N>), and the end of the attempt from disconnect.dat. A marker
// that names another call is not this attempt's; a marker without a call (a dialler of another
// make) counts only while its run goes on or within 2 s of its end. Each run is ended by the
// hang-up (SIGTERM, SIGKILL 2 s later) and before the next one starts.
class DiallerLine final : public LineTransport
{
public:
    DiallerLine(QString App_Pfad, ProgramStarter &starter, DialOutTrace &trace,
        const Settings &settings, const Clock &clock);
    ~DiallerLine() override;
    Q_DISABLE_COPY_MOVE(DiallerLine)

    void setEvents(Events events) override { m_events = std::move(events); }
    void start() override { }
    void tick() override;
    bool usable() const override { return true; }
    void dial(CallId call, const QString &Ziel) override;
    void hangUp() override;
    QString hangUpText() const override { return QStringLiteral("Auflegen"); }

private:
    bool belongsToAttempt(const LineTwoMarkers::EndMarker &marker) const;
    void watchRun();

    const QString m_appPath;
    ProgramStarter &m_starter;
    DialOutTrace &m_trace;
    const Settings &m_settings;
    const Clock &m_clock;
    LineTwoMarkers m_markers;
    Events m_events;

    CallId m_call = 0; // the attempt under way, 0 while idle
    std::unique_ptr<ProgramRun> m_run;
    std::optional<QDateTime> m_runEnded; // when the current run was seen to have ended
    std::optional<QDateTime> m_terminated; // when the run was asked to end
    // A disconnect.dat that could not be removed before the current attempt belongs to an
    // earlier call and does not end this one, unless it names it.
    bool m_staleMarker = false;
    // Ticks at which the current call's disconnect.dat was found still being written.
    int m_unfinishedMarkerTicks = 0;
};
