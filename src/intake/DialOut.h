#pragma once

#include "intake/CallLedger.h"

// What call intake needs of the two dial-out lines; the dial-out provides it.
class DialOut
{
public:
    virtual ~DialOut() = default;

    // Which line rings, which can dial, which is configured.
    virtual LineAvailability lines() const = 0;
    // Line 1 dials the waiting call of call memory 1 that is due first, if it is idle.
    virtual void call_now() = 0;
    // Ends the current attempt of line 1 or 2 as unanswered.
    virtual void modem_auflegen(int line) = 0;
};
