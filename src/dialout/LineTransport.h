#pragma once

#include "intake/CallMemory.h"

#include <QString>

#include <functional>

// How one dial-out line reaches the handsets: it dials for a call, hangs up, and tells the end
// of an attempt, always naming the call the attempt was for. The repeating dialer above it owns
// everything else: which call, when, how often.
class LineTransport
{
public:
    struct Outcome
    {
        bool taken = false; // a handset took the call
        QString reason; // the end as the line tells it, for the record list
    };
    struct Events
    {
        // A handset answered the call; its end comes later.
        std::function<void(CallId)> answered;
        // The attempt for the call ended. Only the current attempt is ever told.
        std::function<void(CallId, const Outcome &)> ended;
    };

    virtual ~LineTransport() = default;

    virtual void setEvents(Events events) = 0;
    // Once, when the line starts.
    virtual void start() = 0;
    // Once a dial tick: what came from the line since.
    virtual void tick() = 0;
    // An attempt can be made now (the controller is there).
    virtual bool usable() const = 0;
    // The attempt for the call to the room number (the dial prefix is the line's business).
    // An attempt that cannot begin ends at once with its reason.
    virtual void dial(CallId call, const QString &Ziel) = 0;
    // Ends the current attempt; what comes for it later changes nothing.
    virtual void hangUp() = 0;
    // The trace line of a hang-up.
    virtual QString hangUpText() const = 0;
};
