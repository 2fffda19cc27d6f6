#include "dialout/CapiBinding.h"

#include "dialout/CapiMessages.h"

#include <utility>

namespace {

constexpr qint32 kWrapAbove = 32000;

} // namespace

CapiBinding::CapiBinding(CapiLibrary &library, Events events)
    : m_events(std::move(events))
    , m_registration(
          library, {m_events.analysis, [this] { controllerLost(); }, m_events.controllerBack})
{
}

void CapiBinding::start()
{
    m_messageNumber = 0;
    m_registration.start();
}

void CapiBinding::release()
{
    m_registration.release();
}

void CapiBinding::tick()
{
    if (m_registration.registered())
        Get_Capi_Message();
    else
        m_registration.tick();
}

void CapiBinding::Get_Capi_Message()
{
    const std::optional<QByteArray> bytes = m_registration.fetch();
    if (!bytes)
        return;
    using Kind = CapiMessages::Received::Kind;
    const CapiMessages::Received message = CapiMessages::read(*bytes);
    switch (message.kind) {
    case Kind::ConnectConf: connectConf(message); break;
    case Kind::InfoInd:
    case Kind::ConnectActiveInd: respond(message); break;
    case Kind::DisconnectInd: disconnectInd(message); break;
    case Kind::Unknown: break;
    }
}

void CapiBinding::connectConf(const CapiMessages::Received &message)
{
    const bool accepted = message.info == 0;
    if (accepted)
        m_latestPlci = message.plci;
    if (m_call && m_call->requested && !m_call->confirmed
        && message.messageNumber == m_call->messageNumber) {
        m_call->confirmed = true;
        if (accepted)
            m_call->plci = message.plci;
        return;
    }
    // A call hung up before the controller confirmed it: it is cleared at the controller too.
    if (accepted && !isCurrent(message.plci))
        disconnect(message.plci);
}

void CapiBinding::disconnectInd(const CapiMessages::Received &message)
{
    if (isCurrent(message.plci))
        m_events.endOfCall(message.reason);
    respond(message);
}

bool CapiBinding::isCurrent(qint32 plci) const
{
    return m_call && m_call->plci == plci;
}

void CapiBinding::nextMessageNumber()
{
    if (m_messageNumber > kWrapAbove)
        m_messageNumber = 0;
    ++m_messageNumber;
}

void CapiBinding::sendConnectReq(const QString &called, const QString &msn)
{
    const auto number = quint16(m_messageNumber);
    const QByteArray message = CapiMessages::connectReq(applId16(), number, called, msn);
    if (message.isEmpty())
        return;
    m_call = Call {number, false, false, std::nullopt};
    m_call->requested = m_registration.put(message);
}

void CapiBinding::sendDisconnectReq()
{
    const std::optional<Call> call = std::exchange(m_call, std::nullopt);
    if (call && call->plci)
        disconnect(*call->plci);
}

qint32 CapiBinding::callPlci() const
{
    return m_call ? m_call->plci.value_or(0) : 0;
}

bool CapiBinding::callAwaitsController() const
{
    return m_call && !m_call->requested;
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
    if (m_call)
        m_call = Call {m_call->messageNumber, false, false, std::nullopt};
}
