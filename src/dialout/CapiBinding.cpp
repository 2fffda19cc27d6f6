#include "dialout/CapiBinding.h"

#include "dialout/CapiMessages.h"
#include "platform/CapiLibrary.h"

#include <utility>

namespace {

constexpr unsigned kMaxLogicalConnections = 2;
constexpr unsigned kMaxB3Blocks = 7;
constexpr unsigned kMaxB3BlockLength = 2048;
constexpr qint32 kWrapAbove = 32000;

} // namespace

CapiBinding::CapiBinding(CapiLibrary &library, EndOfCall endOfCall)
    : m_library(library)
    , m_endOfCall(std::move(endOfCall))
{
}

void CapiBinding::registerApplication()
{
    m_messageNumber = 0;
    m_library.capi20_register(kMaxLogicalConnections, kMaxB3Blocks, kMaxB3BlockLength, m_applId);
}

void CapiBinding::release()
{
    if (m_applId == 0)
        return;
    m_library.capi20_release(m_applId);
    m_applId = 0;
}

void CapiBinding::nextMessageNumber()
{
    if (m_messageNumber > kWrapAbove)
        m_messageNumber = 0;
    ++m_messageNumber;
}

void CapiBinding::sendConnectReq(const QString &called, const QString &msn)
{
    const QByteArray message =
        CapiMessages::connectReq(applId16(), quint16(m_messageNumber), called, msn);
    if (!message.isEmpty())
        put(message);
}

void CapiBinding::sendDisconnectReq()
{
    put(CapiMessages::disconnectReq(applId16(), m_plci));
}

void CapiBinding::Get_Capi_Message()
{
    QByteArray bytes;
    if (m_library.capi20_get_message(m_applId, bytes) != 0)
        return;
    using Kind = CapiMessages::Received::Kind;
    const CapiMessages::Received message = CapiMessages::read(bytes);
    switch (message.kind) {
    case Kind::ConnectConf: m_plci = message.plci; break;
    case Kind::InfoInd:
    case Kind::ConnectActiveInd: respond(message.command, message.messageNumber); break;
    case Kind::DisconnectInd:
        m_endOfCall(message.reason);
        respond(message.command, message.messageNumber);
        break;
    case Kind::Unknown: break;
    }
}

void CapiBinding::put(const QByteArray &message)
{
    m_library.capi20_put_message(m_applId, message);
}

void CapiBinding::respond(quint8 command, quint16 messageNumber)
{
    put(CapiMessages::response(applId16(), command, messageNumber, m_plci));
}
