/*
 * Parses a decimal number from the start of a text by hand, accepting ASCII digits only and
 * treating space and tab as blanks. textValue keeps whatever was read, strictNumber also requires
 * nothing but blanks after it, and truthValue adds the words true and false. fits() checks a range
 * against the value rounded half to even.
 */
#include "common/TextValue.h"

#include <cmath>
#include <limits>

namespace {

struct Scan
{
    double value = 0.0;
    qsizetype end = 0; // index after the last character that belongs to the number
    bool hasDigits = false;
};

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Reads sign, digits, fraction and exponent from the start of the text.
Scan scanNumber(QStringView text)
{
    Scan scan;
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    QString number;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        number += text[i++];
    auto takeDigits = [&] {
        bool any = false;
        // The unicode check keeps out non-ASCII digits, which isDigit accepts.
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
            number += text[i++];
            any = true;
        }
        return any;
    };
    scan.hasDigits = takeDigits();
    if (i < text.size() && text[i] == u'.') {
        const qsizetype dot = i;
        number += text[i++];
        const bool fraction = takeDigits();
        scan.hasDigits = scan.hasDigits || fraction;
        if (!scan.hasDigits)
            i = dot;
    }
    // With no digit before or after the dot (".", "-", "x1"), the scan reports no number, with
    // value 0 and end 0.
    if (!scan.hasDigits)
        return scan;
    scan.end = i;
    // An exponent counts only when a digit follows the e and its sign. "12e" and "12e+" read as 12
    // with end after "12", and "1e3x" reads as 1000.
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        const qsizetype mark = i;
        QString exponent = QStringLiteral("e");
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            exponent += text[i++];
        const qsizetype digitsStart = i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
            exponent += text[i++];
        if (i > digitsStart) {
            number += exponent;
            scan.end = i;
        } else {
            i = mark;
        }
    }
    bool ok = false;
    scan.value = number.toDouble(&ok);
    // An overflowing exponent such as "1e999" gives 0, never infinity.
    if (!ok || !std::isfinite(scan.value))
        scan.value = 0.0;
    return scan;
}

bool fits(double value, double low, double high)
{
    if (!std::isfinite(value))
        return false;
    const double rounded = roundHalfEven(value);
    // Example: 32767.5 rounds to 32768 and does not fit 16 bits, while 32766.5 rounds to 32766 and
    // does.
    return rounded >= low && rounded <= high;
}

} // namespace

double textValue(QStringView text)
{
    return scanNumber(text).value;
}

std::optional<double> strictNumber(QStringView text)
{
    const Scan scan = scanNumber(text);
    if (!scan.hasDigits)
        return std::nullopt;
    // Anything but a space or tab after the number refuses the text: "12 " is 12, while "12e" and
    // "12x" are nothing.
    for (qsizetype i = scan.end; i < text.size(); ++i) {
        if (!isBlank(text[i]))
            return std::nullopt;
    }
    return scan.value;
}

std::optional<bool> truthValue(QStringView text)
{
    const QStringView word = text.trimmed();
    if (word.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    if (const auto number = strictNumber(word))
        return *number != 0;
    return std::nullopt;
}

double roundHalfEven(double value)
{
    // The default floating-point rounding mode rounds halves to the even neighbour.
    return std::nearbyint(value);
}

bool fitsInt16(double value)
{
    return fits(value, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
}

bool fitsInt32(double value)
{
    return fits(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
}
