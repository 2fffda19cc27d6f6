/*
 * Turns text into fixed-width integers: textValue reads it, fitsInt16 or fitsInt32 checks the
 * value rounded half to even, and that rounded value is cast; "12.5 Zimmer" gives 12.
 */
#include "config/NumberEntry.h"

#include "common/TextValue.h"

std::optional<qint16> numberEntry16(QStringView text)
{
    const double value = textValue(text);
    if (!fitsInt16(value))
        return std::nullopt;
    return static_cast<qint16>(roundHalfEven(value));
}

std::optional<qint32> numberEntry32(QStringView text)
{
    const double value = textValue(text);
    if (!fitsInt32(value))
        return std::nullopt;
    return static_cast<qint32>(roundHalfEven(value));
}

std::optional<qint32> storedNumber32(QStringView text)
{
    // A text that leadingNumber refuses gives nothing.
    if (!leadingNumber(text))
        return std::nullopt;
    return numberEntry32(text);
}
