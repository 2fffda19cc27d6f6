#include "adapters/QtSerialDevices.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <array>

QList<SerialDevice> QtSerialDevices::available() const
{
    static constexpr std::array kKinds {u"/dev/ttyS", u"/dev/ttyUSB", u"/dev/ttyACM"};
    QList<SerialDevice> devices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const QString path = info.systemLocation();
        const bool wanted = std::any_of(kKinds.begin(), kKinds.end(),
            [&](const char16_t *kind) { return path.startsWith(QStringView(kind)); });
        if (wanted)
            devices.append({path, info.description(), info.serialNumber()});
    }
    std::sort(devices.begin(), devices.end(),
        [](const SerialDevice &a, const SerialDevice &b) { return a.path < b.path; });
    return devices;
}
