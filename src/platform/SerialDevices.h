#pragma once

#include <QList>
#include <QString>

// A serial device of the machine, as the operator may choose it for a port number.
struct SerialDevice
{
    QString path; // e.g. /dev/ttyUSB0
    QString description; // empty when the device does not say
    QString serialNumber; // empty when the device has none
};

// The serial devices that exist right now.
class SerialDevices
{
public:
    virtual ~SerialDevices() = default;
    virtual QList<SerialDevice> available() const = 0;
};
