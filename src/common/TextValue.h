#pragma once

#include <QString>

#include <optional>

// The value of a text: the decimal number read from its start, blanks skipped, up to the first
// character that cannot continue it; 0 when there is none. "12.5 Zimmer" is 12.5, "x1" is 0.
double textValue(QStringView text);

// The whole text (blanks around it allowed) as a decimal number, or nothing when any other
// character is in it. Empty text is no number.
std::optional<double> strictNumber(QStringView text);

// The truth value of a text, as a truth setting is stored in text: "True" or "False" in any
// case, or a number (0 is false, any other true), blanks around it allowed; nothing for any
// other text, the empty one included.
std::optional<bool> truthValue(QStringView text);

// Rounds to a whole number, halves to the even neighbour (12.5 -> 12, 13.5 -> 14).
double roundHalfEven(double value);

// Whether a value rounds to a number that fits the width.
bool fitsInt16(double value);
bool fitsInt32(double value);
