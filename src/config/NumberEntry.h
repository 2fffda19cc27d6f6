#pragma once

#include <QString>

#include <optional>

// What the operator types into a number entry: the value of the text (a text without a
// number is 0), rounded to a whole number with halves to the even neighbour. Nothing when that
// number does not fit the width ("40000" for 16 bits).
std::optional<qint16> numberEntry16(QStringView text);
std::optional<qint32> numberEntry32(QStringView text);

// A number kept as text in a store: the value of the text like a number entry, but nothing
// when no number starts the text at all ("garbage"), as well as when it does not fit.
std::optional<qint32> storedNumber32(QStringView text);
