#pragma once

#include "dialout/CapiBinding.h"
#include "dialout/LineTransport.h"

class CapiLibrary;
class DialOutTrace;
struct Settings;

// Line 1's transport: the call over CAPI. A call is taken only when its own connection became
// active (CONNECT_ACTIVE_IND), whatever Reason its end carries later: networks clear unanswered
// and rejected calls with "Normal call clearing" too.
class CapiLine final : public LineTransport
{
public:
    CapiLine(CapiLibrary &library, DialOutTrace &trace, const Settings &settings);
    ~CapiLine() override { release(); }
    Q_DISABLE_COPY_MOVE(CapiLine)

    void setEvents(Events events) override { m_events = std::move(events); }
    void start() override { m_capi.start(); }
    void tick() override { m_capi.tick(); }
    bool usable() const override { return m_capi.registration().registered(); }
    void dial(CallId call, const QString &Ziel) override;
    void hangUp() override;
    QString hangUpText() const override;

    // Ends the CAPI registration for good: no further attempts to register.
    void release() { m_capi.release(); }
    // A controller is configured at all.
    bool configured() const { return m_capi.registration().configured(); }
    const CapiBinding &capi() const { return m_capi; }

    // The characters of a dial string that can be dialled: the digits and #, after a leading
    // "+0" became "0" or a leading "+" became "00".
    static QString toLegalNumber(const QString &text);

private:
    void end(CallId call, const QString &reason);
    // "<application id>, <PLCI>" for the trace lines.
    QString callIds(qint32 plci) const;

    DialOutTrace &m_trace;
    const Settings &m_settings;
    CapiBinding m_capi;
    Events m_events;
    bool m_answered = false;
};
