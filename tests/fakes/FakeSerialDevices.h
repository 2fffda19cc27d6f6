#pragma once

#include "platform/SerialDevices.h"

// The serial devices a test says exist.
class FakeSerialDevices final : public SerialDevices
{
public:
    QList<SerialDevice> available() const override { return devices; }

    QList<SerialDevice> devices;
};
