/*
 * Lists the serial devices whose paths begin with the ttyS, ttyUSB or ttyACM prefixes, adds an
 * entry for each link in the by-id and by-path folders that resolves to one of them, and returns
 * all of them sorted by path. A link entry carries the link's own path, the target's serial
 * number, and a description that names the target first.
 */
#include "adapters/QtSerialDevices.h"

#include <QDir>
#include <QFileInfo>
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
    // Links are matched only against the devices already kept, so a link to a port that the prefix
    // filter left out never appears.
    devices += stableNames(devices);
    std::sort(devices.begin(), devices.end(),
        [](const SerialDevice &a, const SerialDevice &b) { return a.path < b.path; });
    return devices;
}

QList<SerialDevice> QtSerialDevices::stableNames(const QList<SerialDevice> &devices)
{
    QList<SerialDevice> links;
    for (const char *folder : {"/dev/serial/by-id", "/dev/serial/by-path"}) {
        const QDir dir(QString::fromLatin1(folder));
        for (const QFileInfo &link : dir.entryInfoList(QDir::System | QDir::Files)) {
            // canonicalFilePath follows the whole chain of links; a dangling link gives an empty
            // path, which matches no device.
            const QString target = link.canonicalFilePath();
            const auto device = std::find_if(devices.begin(), devices.end(),
                [&](const SerialDevice &d) { return d.path == target; });
            if (device == devices.end())
                continue;
            // The device it stands for first, then what the device says of itself.
            const QString description = device->description.isEmpty()
                                            ? target
                                            : target + QStringLiteral(", ") + device->description;
            links.append({link.absoluteFilePath(), description, device->serialNumber});
        }
    }
    return links;
}
