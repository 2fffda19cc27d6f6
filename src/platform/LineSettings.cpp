/*
 * Parses the comma-separated line settings text and trims each part; it returns nothing at the
 * first part that is invalid.
 */
#include "platform/LineSettings.h"

#include <QStringList>

std::optional<LineSettings> LineSettings::parse(const QString &text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    LineSettings settings;
    bool ok = false;
    settings.baudRate = parts[0].trimmed().toInt(&ok);
    if (!ok || settings.baudRate <= 0)
        return std::nullopt;
    const QString parity = parts[1].trimmed().toLower();
    // Lowercasing lets "E" through as 'e'. The size check stops a multi-letter substring such as
    // "ne" from passing `contains`.
    if (parity.size() != 1 || !QStringLiteral("neoms").contains(parity))
        return std::nullopt;
    settings.parity = parity[0];
    settings.dataBits = parts[2].trimmed().toInt(&ok);
    if (!ok || settings.dataBits < 5 || settings.dataBits > 8)
        return std::nullopt;
    settings.stopBits = parts[3].trimmed();
    // Stop bits are compared as text, so "1.0" is refused.
    if (settings.stopBits != u"1" && settings.stopBits != u"1.5" && settings.stopBits != u"2")
        return std::nullopt;
    return settings;
}
