/*
 * Builds a display copy of the text in which every UTF-16 unit below 20h, and 7Fh, becomes its
 * name in angle brackets; all other characters pass through unchanged.
 */
#include "common/ControlNames.h"

#include <array>

namespace {

constexpr std::array<const char *, 0x20> kNames {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK",
    "BEL", "BS", "HT", "LF", "VT", "FF", "CR", "SO", "SI", "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};
constexpr char16_t kDelete = 0x7f;

} // namespace

QString withControlNames(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // Codes 0 to 1Fh index kNames directly, so 0Dh shows as "<CR>".
        if (code < kNames.size())
            shown += u'<' + QLatin1String(kNames.at(code)) + u'>';
        else if (code == kDelete)
            shown += QStringLiteral("<DEL>");
        else
            shown += c;
    }
    return shown;
}
