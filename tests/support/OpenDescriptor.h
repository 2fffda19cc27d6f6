#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

// The descriptor through which this process has the device (or the device a link names)
// open; -1 when it has none.
inline int descriptorOf(const QString &device)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &entry : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (!target.isEmpty() && QFileInfo(descriptors.filePath(entry)).symLinkTarget() == target)
            return entry.toInt();
    }
    return -1;
}
