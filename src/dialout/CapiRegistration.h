#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class CapiLibrary;

// Line 1's registration with CAPI, kept alive. A result of the library that says the controller
// has gone (box restarted, cable pulled) ends the registration, so that libcapi20 closes its
// connection; it is then registered again on later ticks, after 5 ticks, then 10, 20, 40 and
// from then on every 60. A registration that has no answer after 5 ticks is given up and counts
// as failed. Without any controller configured the library is never called. Each change is told
// to the operator by one analysis line; a failed retry adds none.
class CapiRegistration
{
public:
    struct Events
    {
        // An analysis line for the record list.
        std::function<void(const QString &label, const QString &value)> analysis;
        // The controller has gone: the registration and every call it carried have ended.
        std::function<void()> lost;
        // Registered again after the controller had gone or the first registration failed.
        std::function<void()> back;
    };

    CapiRegistration(CapiLibrary &library, Events events);

    // At start-up: registers for 2 logical connections, 7 B3 blocks of 2048 bytes, unless no
    // controller is configured; a failure is retried as after a loss. Either is told at the
    // first tick, because the start-up resets the record list after line 1 has started.
    void start();
    // Once a tick while unregistered: the line about the start-up, if due, and the next
    // registration attempt when it is due.
    void tick();
    // Ends the registration, if there is one, for good: no further attempts. A registration
    // still under way is given up, not waited for.
    void release();
    // The controller no longer answers this registration (a request it never confirmed, for
    // instance): ended as when a put or fetch finds it gone, with the analysis line naming why,
    // and registered again after the pause. Nothing happens while unregistered.
    void declareLost(const QString &why);

    // Hands the message to the controller; false when it did not take it. Nothing is put while
    // unregistered.
    bool put(const QByteArray &message);
    // The next received message, if one is waiting.
    std::optional<QByteArray> fetch();

    // 0 while unregistered.
    unsigned applId() const { return m_applId; }
    bool registered() const { return m_applId != 0; }
    // False once the start-up found no controller configured: then it never registers.
    bool configured() const { return m_configured; }

private:
    // One capi20_register; its result.
    unsigned registerOnce();
    // A registration attempt and what its result leads to: registered (with a line and the
    // back event after a failure), a retry after the pause, or, while the library is still
    // connecting, another look at the next tick.
    void attempt();
    // The result of a put or fetch: 0, a refusal of this one message, or the controller gone.
    void examine(unsigned result);
    // A registration attempt that failed: the line about it when it was the first, and the
    // pause before the next.
    void failed(bool atStart, const QString &why);
    void awaitRetry(int ticks);

    struct AnalysisLine
    {
        QString label;
        QString value;
    };

    CapiLibrary &m_library;
    Events m_events;
    std::optional<AnalysisLine> m_startUpLine;
    unsigned m_applId = 0;
    bool m_configured = true;
    bool m_away = false; // unregistered, with a registration attempt to come
    bool m_firstAttempt = false; // the start-up's registration has no result yet
    int m_pendingTicks = 0; // ticks the registration under way has gone without an answer
    int m_retryPause = 0; // ticks between the last failed attempt and the next
    int m_ticksToRetry = 0;
};
