#pragma once

#include "platform/SerialDevices.h"

// The serial devices that QSerialPortInfo finds: built-in ports (/dev/ttyS*), USB adapters
// (/dev/ttyUSB*) and USB modems (/dev/ttyACM*).
class QtSerialDevices final : public SerialDevices
{
public:
    QList<SerialDevice> available() const override;
};
