#pragma once

#include "platform/Occupancy.h"

#include <QStringList>

// Who holds a device or a TCP port on Linux. A device is held by the living process named in a
// lock file "LCK..<name>" in one of the lock directories, as Qt's serial port and the UUCP
// programs (minicom, lockdev) leave them, with <name> the device's path below /dev with '/'
// as '_' (for the path as given and for the device it stands for); or by a process that has it
// open (/proc/<pid>/fd), other than the one that made it as a pseudo-terminal and holds its
// master side (the far end of the line). A port is held by the process whose socket listens on it
// (/proc/net/tcp, tcp6). Processes of other users can be seen only by root.
class LinuxOccupancy final : public Occupancy
{
public:
    // The directories that Qt's serial port chooses its lock file in.
    static QStringList qtLockDirectories();

    explicit LinuxOccupancy(QStringList lockDirectories = qtLockDirectories());

    std::optional<ProcessHolder> deviceHolder(const QString &device) const override;
    Listening tryListening(const QString &address, quint16 port) const override;

private:
    // The living process named in a lock file of the device.
    std::optional<ProcessHolder> lockHolder(const QString &device) const;

    const QStringList m_lockDirectories;
};
