#pragma once

#include "l2/SipSettings.h"

#include <chrono>
#include <functional>
#include <string>

class CallOutcome;

// One call to a handset over SIP, from the registration (where a registrar is set) to the
// end of the call and the unregistration.
struct CallPlan
{
    SipSettings settings;
    std::string number; // what to dial
    std::string ownNumber; // the line's own number, the From user when nothing else is set
    std::chrono::seconds ringTime; // how long it may ring, and how long it may then last
    std::chrono::steady_clock::time_point endBy; // when placeCall() must have returned
};

// What the process needs after placeCall() to end before its limit.
constexpr std::chrono::milliseconds kExitMargin {300};

// Places the call on sofia-sip's user agent in a loop of its own on this thread: ring, CANCEL
// after the ring time and wait for the INVITE's final response, or once answered hold the call
// until the far end hangs up or for the ring time again, then BYE; every step cut short where
// it would run past endBy. Every event goes to the outcome; callOver runs once, as soon as the
// outcome is final: when the call is answered, or when it has ended unanswered. Returns when
// everything is done or endBy is reached; false when the user agent could not be started at
// all (callOver has run).
bool placeCall(const CallPlan &plan, CallOutcome &outcome, const std::function<void()> &callOver);
