#pragma once

#include "platform/CapiLibrary.h"

#include <QByteArrayList>
#include <QList>
#include <QtEndian>

#include <optional>

// A CAPI library in memory: hands out one application id, delivers the messages a test queues
// to that id only, and records every message put. Results can be scripted (a failing put or
// fetch, as when the controller has gone), and it can answer like a controller: a CONNECT_CONF
// for every CONNECT_REQ, a DISCONNECT_CONF and a DISCONNECT_IND for every DISCONNECT_REQ.
class FakeCapiLibrary final : public CapiLibrary
{
public:
    static constexpr unsigned kIllegalApplId = 0x1101;
    static constexpr unsigned kQueueEmpty = 0x1104;
    static constexpr unsigned kOsResourceError = 0x1108; // libcapi20's put to a lost controller
    static constexpr unsigned kNotInstalled = 0x1109;

    QStringList missingConfiguration() const override { return missing; }
    unsigned capi20_register(unsigned maxLogicalConnection, unsigned maxBDataBlocks,
        unsigned maxBDataLen, unsigned &applId) override
    {
        registrations << QList<unsigned> {maxLogicalConnection, maxBDataBlocks, maxBDataLen};
        if (pendingRegistrations > 0) {
            --pendingRegistrations;
            applId = 0;
            return kRegistrationPending;
        }
        applId = registerResult == 0 ? nextApplId : 0;
        m_registered = applId;
        return registerResult;
    }
    void abandonRegistration() override { ++abandoned; }
    unsigned capi20_put_message(unsigned applId, const QByteArray &message) override
    {
        if (!valid(applId))
            return kIllegalApplId;
        if (!putResults.isEmpty() && putResults.first() != 0)
            return putResults.takeFirst();
        if (!putResults.isEmpty())
            putResults.removeFirst();
        sent << message;
        answer(message);
        return 0;
    }
    unsigned capi20_get_message(unsigned applId, QByteArray &message) override
    {
        if (!valid(applId))
            return kIllegalApplId;
        if (!getResults.isEmpty())
            return getResults.takeFirst();
        if (received.isEmpty())
            return kQueueEmpty;
        message = received.takeFirst();
        return 0;
    }
    unsigned capi20_release(unsigned applId) override
    {
        releases << applId;
        if (!valid(applId))
            return kIllegalApplId;
        m_registered = 0;
        return 0;
    }

    static QByteArray connectConf(quint16 applId, quint16 number, quint32 plci, quint16 info)
    {
        return message(applId, 0x02, 0x81, number, plci, info);
    }
    static QByteArray disconnectConf(quint16 applId, quint32 plci)
    {
        return message(applId, 0x04, 0x81, 0, plci, 0);
    }
    static QByteArray connectActiveInd(quint16 applId, quint16 number, quint32 plci)
    {
        return message(applId, 0x03, 0x82, number, plci, 0);
    }
    static QByteArray disconnectInd(quint16 applId, quint16 number, quint32 plci, quint16 reason)
    {
        return message(applId, 0x04, 0x82, number, plci, reason);
    }

    QStringList missing; // places of a configuration: none exists when not empty
    unsigned nextApplId = 1;
    unsigned registerResult = 0; // 0x1009 with no controller reachable
    int pendingRegistrations = 0; // calls that find the registration still connecting
    int abandoned = 0; // registrations given up while still connecting
    QList<unsigned> putResults; // for the next puts in turn; 0 = delivered
    QList<unsigned> getResults; // for the next fetches in turn, before any queued message
    // A CONNECT_CONF with this Info for each CONNECT_REQ; the n-th accepted call gets PLCI
    // 1 | n << 8.
    std::optional<quint16> confirmConnect;
    // The Reason of the DISCONNECT_IND that follows the DISCONNECT_CONF of each DISCONNECT_REQ.
    std::optional<quint16> answerHangUp;
    QList<QList<unsigned>> registrations;
    QList<unsigned> releases;
    QByteArrayList received; // waiting to be fetched, oldest first
    QByteArrayList sent;

private:
    bool valid(unsigned applId) const { return applId != 0 && applId == m_registered; }

    static QByteArray message(quint16 applId, quint8 command, quint8 subcommand, quint16 number,
        quint32 plci, quint16 word)
    {
        QByteArray bytes(14, '\0');
        qToLittleEndian<quint16>(quint16(bytes.size()), bytes.data());
        qToLittleEndian(applId, bytes.data() + 2);
        bytes[4] = char(command);
        bytes[5] = char(subcommand);
        qToLittleEndian(number, bytes.data() + 6);
        qToLittleEndian(plci, bytes.data() + 8);
        qToLittleEndian(word, bytes.data() + 12);
        return bytes;
    }

    void answer(const QByteArray &request)
    {
        const auto applId = quint16(m_registered);
        const quint8 command = quint8(request.at(4));
        if (command == 0x02 && confirmConnect) {
            const quint32 plci = *confirmConnect == 0 ? 1 | ++m_calls << 8 : 1;
            received << connectConf(
                applId, qFromLittleEndian<quint16>(request.constData() + 6), plci, *confirmConnect);
        } else if (command == 0x04 && quint8(request.at(5)) == 0x80 && answerHangUp) {
            const auto plci = qFromLittleEndian<quint32>(request.constData() + 8);
            received << disconnectConf(applId, plci)
                     << disconnectInd(applId, ++m_indications, plci, *answerHangUp);
        }
    }

    unsigned m_registered = 0;
    quint32 m_calls = 0;
    quint16 m_indications = 0;
};
