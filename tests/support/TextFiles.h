#pragma once

#include <QFile>
#include <QStringList>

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
