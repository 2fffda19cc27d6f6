#pragma once

#include <QFile>
#include <QStringList>

#include <sys/stat.h>

// Text files and file modes for the tests.

// The lines of a text file written with CR LF (ISO-8859-1), or nothing when it is missing.
inline QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The permission bits of a file (as chmod writes them: 0600, 0644, ...), or -1 when it is
// missing.
inline int fileMode(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return static_cast<int>(status.st_mode & 0777);
}

inline bool setFileMode(const QString &path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)) == 0;
}
