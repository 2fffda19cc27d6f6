#pragma once

#include <QString>

// The text with each control character (00h to 1Fh and 7Fh) written as its name in angle
// brackets, "<EOT>" for 04h, so that a receive buffer can be read where a font would draw a box
// or nothing.
QString withControlNames(const QString &text);
