#pragma once

#include <QString>

#include <initializer_list>

// Text items are written between double quotes without escaping, so a text holding a double
// quote cannot be read back in one piece; every other text can.
inline bool survivesWriting(std::initializer_list<const QString *> texts)
{
    for (const QString *text : texts) {
        if (text->contains(u'"'))
            return false;
    }
    return true;
}
