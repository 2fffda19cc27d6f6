#pragma once

#include "platform/Occupancy.h"

#include <QStringList>

// Who holds what, as the test says: by default nobody holds any device and every address is
// free. Records the devices asked about.
class FakeOccupancy final : public Occupancy
{
public:
    std::optional<ProcessHolder> deviceHolder(const QString &device) const override
    {
        askedDevices << device;
        return holder;
    }
    Listening tryListening(const QString &, quint16) const override { return listening; }

    std::optional<ProcessHolder> holder;
    Listening listening {true, std::nullopt, {}};
    mutable QStringList askedDevices;
};
