#pragma once

#include "platform/CapiLibrary.h"

#include <QByteArrayList>
#include <QList>

// A CAPI library in memory: hands out one application id, delivers the messages a test queues
// to that id only, and records every message put.
class FakeCapiLibrary final : public CapiLibrary
{
public:
    static constexpr unsigned kIllegalApplId = 0x1101;
    static constexpr unsigned kQueueEmpty = 0x1104;

    unsigned capi20_register(unsigned maxLogicalConnection, unsigned maxBDataBlocks,
        unsigned maxBDataLen, unsigned &applId) override
    {
        registrations << QList<unsigned> {maxLogicalConnection, maxBDataBlocks, maxBDataLen};
        applId = registerResult == 0 ? nextApplId : 0;
        m_registered = applId;
        return registerResult;
    }
    unsigned capi20_put_message(unsigned applId, const QByteArray &message) override
    {
        if (!valid(applId))
            return kIllegalApplId;
        sent << message;
        return 0;
    }
    unsigned capi20_get_message(unsigned applId, QByteArray &message) override
    {
        if (!valid(applId))
            return kIllegalApplId;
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

    unsigned nextApplId = 1;
    unsigned registerResult = 0; // 0x1009 with no controller reachable
    QList<QList<unsigned>> registrations;
    QList<unsigned> releases;
    QByteArrayList received; // waiting to be fetched, oldest first
    QByteArrayList sent;

private:
    bool valid(unsigned applId) const { return applId != 0 && applId == m_registered; }

    unsigned m_registered = 0;
};
