/*
 * The binding keeps at most one current call in m_call and matches each received message against
 * it: a CONNECT_CONF by the message number of the CONNECT_REQ, the later indications by the PLCI
 * that the confirmation gave. Messages arrive only through Get_Capi_Message, which tick calls once
 * while registered. A refusing CONNECT_CONF and a lost controller clear m_call before their
 * callback runs. A DISCONNECT_IND reports endOfCall but leaves the call current until
 * sendDisconnectReq or a lost controller clears it.
 */
#include "dialout/CapiBinding.h"

#include "dialout/CapiMessages.h"

#include <utility>

namespace {

// With this bound the number stays within 1 to 32001, so the quint16 cast in sendConnectReq never
// truncates it.
constexpr qint32 kWrapAbove = 32000;
// A controller that answers at all confirms a CONNECT_REQ within milliseconds.
constexpr int kConfirmTicks = 4;

} // namespace

// m_events is declared before m_registration, so it already holds the moved-in callbacks when its
// analysis callback is handed to the registration; swapping the two members would hand over a
// callback not yet set.
CapiBinding::CapiBinding(CapiLibrary &library, Events events)
    : m_events(std::move(events))
    , m_registration(library, {m_events.analysis, [this] { controllerLost(); }, [] {}})
{
}

void CapiBinding::start()
{
    // Reset before registering, so the first dial's nextMessageNumber gives number 1.
    m_messageNumber = 0;
    m_registration.start();
}

void CapiBinding::release()
{
    m_registration.release();
}

void CapiBinding::tick()
{
    if (!m_registration.registered()) {
        m_registration.tick();
        return;
    }
    // Only a silent tick counts: a controller still working off indications queued before the
    // CONNECT_REQ (one a tick) has not gone silent, its CONNECT_CONF is behind them.
    const bool heard = Get_Capi_Message();
    // Worked count: with a CONNECT_REQ unconfirmed, silent ticks raise ticksUnconfirmed to 1, 2, 3
    // and 4, and the fifth silent tick makes it 5, above kConfirmTicks, so the loss is declared
    // then; a tick that fetched any message leaves the count where it is.
    if (m_call && !m_call->confirmed && !heard && ++m_call->ticksUnconfirmed > kConfirmTicks)
        m_registration.declareLost(QStringLiteral("keine CONNECT_CONF"));
}

bool CapiBinding::Get_Capi_Message()
{
    const std::optional<QByteArray> bytes = m_registration.fetch();
    if (!bytes)
        return false;
    using Kind = CapiMessages::Received::Kind;
    const CapiMessages::Received message = CapiMessages::read(*bytes);
    switch (message.kind) {
    case Kind::ConnectConf: connectConf(message); break;
    case Kind::InfoInd: respond(message); break;
    case Kind::ConnectActiveInd: connectActiveInd(message); break;
    case Kind::DisconnectInd: disconnectInd(message); break;
    // An Unknown message, including a known command too short for its fields, still returns true
    // and so counts as heard in tick.
    case Kind::Unknown: break;
    }
    return true;
}

void CapiBinding::connectConf(const CapiMessages::Received &message)
{
    // m_latestPlci follows every accepted CONNECT_CONF, even one for a call already hung up, so
    // Capi_PLCI can name a PLCI that is being cleared.
    const bool accepted = message.info == 0;
    if (accepted)
        m_latestPlci = message.plci;
    // An earlier confirmation, or a different message number, means this CONF does not answer the
    // current call's CONNECT_REQ.
    if (m_call && !m_call->confirmed && message.messageNumber == m_call->messageNumber) {
        m_call->confirmed = true;
        if (accepted) {
            m_call->plci = message.plci;
        } else {
            // The call is cleared before refused runs, so the handler already sees no current
            // call.
            const CallId refused = std::exchange(m_call, std::nullopt)->id;
            m_events.refused(refused, message.info);
        }
        return;
    }
    // A call hung up before the controller confirmed it: it is cleared at the controller too.
    if (accepted && !isCurrent(message.plci))
        disconnect(message.plci);
}

void CapiBinding::connectActiveInd(const CapiMessages::Received &message)
{
    respond(message);
    if (isCurrent(message.plci))
        m_events.answered(m_call->id);
}

void CapiBinding::disconnectInd(const CapiMessages::Received &message)
{
    if (isCurrent(message.plci))
        m_events.endOfCall(m_call->id, message.reason);
    respond(message);
}

bool CapiBinding::isCurrent(qint32 plci) const
{
    // A call still waiting for its CONNECT_CONF has no PLCI and so matches no PLCI: indications
    // that come before the confirmation never reach it.
    return m_call && m_call->plci == plci;
}

void CapiBinding::nextMessageNumber()
{
    if (m_messageNumber > kWrapAbove)
        m_messageNumber = 0;
    ++m_messageNumber;
}

bool CapiBinding::sendConnectReq(CallId call, const QString &called, const QString &msn)
{
    // nextMessageNumber is not called here; without it the previous number, or 0 after start,
    // would go out again.
    const auto number = quint16(m_messageNumber);
    const QByteArray message = CapiMessages::connectReq(applId16(), number, called, msn);
    if (message.isEmpty() || !m_registration.put(message))
        return false;
    // The call becomes current only after the put succeeded; a failed send leaves any previous
    // m_call as it was.
    m_call = Call {call, number, false, 0, std::nullopt};
    return true;
}

void CapiBinding::sendDisconnectReq()
{
    const std::optional<Call> call = std::exchange(m_call, std::nullopt);
    // Without a PLCI nothing is sent now; the call's CONNECT_CONF, if it accepts, then finds no
    // current call and connectConf clears that PLCI.
    if (call && call->plci)
        disconnect(*call->plci);
}

qint32 CapiBinding::callPlci() const
{
    return m_call ? m_call->plci.value_or(0) : 0;
}

void CapiBinding::respond(const CapiMessages::Received &indication)
{
    m_registration.put(CapiMessages::response(
        applId16(), indication.command, indication.messageNumber, indication.plci));
}

void CapiBinding::disconnect(qint32 plci)
{
    m_registration.put(CapiMessages::disconnectReq(applId16(), plci));
}

void CapiBinding::controllerLost()
{
    if (const std::optional<Call> call = std::exchange(m_call, std::nullopt))
        m_events.lost(call->id);
}
