#pragma once

#include <QString>

#include <functional>

class CapiLibrary;

// Line 1's one registration with CAPI and its message traffic: sends the dial and hang-up
// requests, and fetches the received messages one per dial tick, answering the indications and
// handing the end of a call to the dialer. No CAPI result is examined: without CAPI or a
// registration, messages simply go nowhere.
class CapiBinding
{
public:
    // The dialer's end-of-call handling, given the Reason of a DISCONNECT_IND. It runs before
    // the DISCONNECT_RESP is sent, so a DISCONNECT_REQ it sends goes first.
    using EndOfCall = std::function<void(qint16 Reason)>;

    CapiBinding(CapiLibrary &library, EndOfCall endOfCall);

    // Once, when line 1 starts: Msg_Nummer back to 0, register for 2 logical connections, 7 B3
    // blocks of 2048 bytes. A failed registration leaves Capi_ApplID at 0.
    void registerApplication();
    // Ends the registration, if there is one; Capi_ApplID is 0 afterwards.
    void release();

    // Before each dial attempt: Msg_Nummer to 0 when above 32000, then one more, so the
    // numbers run 1 to 32001 and round again.
    void nextMessageNumber();
    // CONNECT_REQ with Msg_Nummer; nothing is sent for numbers too long for one request.
    void sendConnectReq(const QString &called, const QString &msn);
    // DISCONNECT_REQ for Capi_PLCI.
    void sendDisconnectReq();

    // Fetches and handles at most one received message: CONNECT_CONF sets Capi_PLCI; INFO_IND
    // and CONNECT_ACTIVE_IND are answered; DISCONNECT_IND runs the end-of-call handling and is
    // answered; anything else is ignored. Responses carry Capi_PLCI.
    void Get_Capi_Message();

    unsigned Capi_ApplID() const { return m_applId; }
    qint32 Capi_PLCI() const { return m_plci; }
    qint32 Msg_Nummer() const { return m_messageNumber; }

private:
    void put(const QByteArray &message);
    void respond(quint8 command, quint16 messageNumber);
    quint16 applId16() const { return quint16(m_applId); }

    CapiLibrary &m_library;
    EndOfCall m_endOfCall;
    unsigned m_applId = 0;
    qint32 m_plci = 0;
    qint32 m_messageNumber = 0;
};
