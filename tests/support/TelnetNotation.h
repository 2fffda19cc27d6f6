#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// Telnet bytes written readably: words separated by blanks, each a command name (IAC, SB, SE,
// WILL, WONT, DO, DONT, NOP, GA), a byte as a decimal number, 'text' for its characters
// (without blanks), or c*n for the character c n times.
inline QByteArray telnetBytes(const QString &notation)
{
    static const QHash<QString, int> names = {
        {QStringLiteral("IAC"), 255},
        {QStringLiteral("SB"), 250},
        {QStringLiteral("SE"), 240},
        {QStringLiteral("WILL"), 251},
        {QStringLiteral("WONT"), 252},
        {QStringLiteral("DO"), 253},
        {QStringLiteral("DONT"), 254},
        {QStringLiteral("NOP"), 241},
        {QStringLiteral("GA"), 249},
    };
    QByteArray out;
    for (const QString &word : notation.split(u' ', Qt::SkipEmptyParts)) {
        if (word.startsWith(u'\'') && word.endsWith(u'\'') && word.size() >= 2)
            out += word.mid(1, word.size() - 2).toLatin1();
        else if (word.size() > 2 && word[1] == u'*')
            out += QByteArray(word.mid(2).toInt(), char(word[0].toLatin1()));
        else if (names.contains(word))
            out += char(names.value(word));
        else
            out += char(word.toInt());
    }
    return out;
}
