#pragma once

#include "dialout/CapiRegistration.h"
#include "intake/CallMemory.h"

#include <QString>

#include <functional>
#include <optional>

class CapiLibrary;
namespace CapiMessages {
struct Received;
}

// Line 1's message traffic with CAPI: sends the dial and hang-up requests, and fetches the
// received messages one per dial tick, answering the indications. It keeps the one call in
// progress with its identity, the message number of its CONNECT_REQ and the PLCI that the
// controller gave it, so that only that call's messages answer or end it: the controller's
// answer to our own hang-up, or the late end of a call abandoned earlier, is answered and
// changes nothing else. Each request and response carries the PLCI of the call it is for.
class CapiBinding
{
public:
    struct Events
    {
        // The current call's CONNECT_ACTIVE_IND: a handset took it.
        std::function<void(CallId)> answered;
        // The current call's DISCONNECT_IND, with its Reason. It runs before the
        // DISCONNECT_RESP is sent, so the DISCONNECT_REQ of a hang-up goes first.
        std::function<void(CallId, qint16 Reason)> endOfCall;
        // The current call's CONNECT_CONF refused the call with this Info: it never began.
        std::function<void(CallId, quint16 Info)> refused;
        // The controller has gone (or never confirmed the current call's CONNECT_REQ), and the
        // current call with it; given for every call that was current.
        std::function<void(CallId)> lost;
        // An analysis line for the record list.
        std::function<void(const QString &label, const QString &value)> analysis;
    };

    CapiBinding(CapiLibrary &library, Events events);

    // Once, when line 1 starts: Msg_Nummer back to 0, then the registration.
    void start();
    // Ends the registration, if there is one; Capi_ApplID is 0 afterwards.
    void release();

    // Once a tick: handles at most one received message (Get_Capi_Message), or while the
    // controller is away counts towards the next registration attempt. A CONNECT_REQ without
    // its CONNECT_CONF for 4 ticks without any message counts as a controller that has gone
    // silent.
    void tick();
    // Fetches and handles at most one received message: the current call's CONNECT_CONF gives
    // it its PLCI (or, refusing, ends it), a CONNECT_CONF for a call already hung up is cleared
    // at once; INFO_IND and CONNECT_ACTIVE_IND are answered, the current call's
    // CONNECT_ACTIVE_IND tells that it was answered; the current call's DISCONNECT_IND ends it,
    // and every DISCONNECT_IND is answered; anything else is ignored. False when no message
    // was waiting.
    bool Get_Capi_Message();

    // Before each dial attempt: Msg_Nummer to 0 when above 32000, then one more, so the
    // numbers run 1 to 32001 and round again.
    void nextMessageNumber();
    // The CONNECT_REQ of the call, numbered Msg_Nummer; it becomes the current call. False
    // when nothing reached the controller (numbers too long for one request, no registration,
    // a controller that refused the message).
    bool sendConnectReq(CallId call, const QString &called, const QString &msn);
    // Hangs the current call up: a DISCONNECT_REQ for its PLCI when it has one. It is the
    // current call no longer, whatever comes for it later.
    void sendDisconnectReq();

    unsigned Capi_ApplID() const { return m_registration.applId(); }
    // The PLCI of the most recent CONNECT_CONF that gave one (0 before the first).
    qint32 Capi_PLCI() const { return m_latestPlci; }
    // The PLCI of the current call; 0 when there is none or it has none (yet).
    qint32 callPlci() const;
    // The identity of the current call; 0 when there is none.
    CallId currentCall() const { return m_call ? m_call->id : 0; }
    qint32 Msg_Nummer() const { return m_messageNumber; }
    const CapiRegistration &registration() const { return m_registration; }

private:
    struct Call
    {
        CallId id = 0;
        quint16 messageNumber = 0; // of its CONNECT_REQ
        bool confirmed = false; // its CONNECT_CONF came
        int ticksUnconfirmed = 0;
        std::optional<qint32> plci; // given by a CONNECT_CONF with Info 0
    };

    void connectConf(const CapiMessages::Received &message);
    void connectActiveInd(const CapiMessages::Received &message);
    void disconnectInd(const CapiMessages::Received &message);
    bool isCurrent(qint32 plci) const;
    void respond(const CapiMessages::Received &indication);
    void disconnect(qint32 plci);
    // The controller has gone, and the current call with it.
    void controllerLost();
    quint16 applId16() const { return quint16(m_registration.applId()); }

    Events m_events;
    CapiRegistration m_registration;
    std::optional<Call> m_call;
    qint32 m_latestPlci = 0;
    qint32 m_messageNumber = 0;
};
