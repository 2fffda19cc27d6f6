#pragma once

#include "platform/SerialDevices.h"

// The serial devices that QSerialPortInfo finds: built-in ports (/dev/ttyS*), USB adapters
// (/dev/ttyUSB*) and USB modems (/dev/ttyACM*); and the stable names that udev gives them in
// /dev/serial/by-id and /dev/serial/by-path, which stay the same when an adapter is plugged in
// again, described by the device they stand for.
class QtSerialDevices final : public SerialDevices
{
public:
    QList<SerialDevice> available() const override;

private:
    static QList<SerialDevice> stableNames(const QList<SerialDevice> &devices);
};
