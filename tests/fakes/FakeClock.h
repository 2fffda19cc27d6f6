/*
 * A clock that returns current as now, unchanged until a test assigns a new time to it.
 */
#pragma once

#include "common/Clock.h"

class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 12, 11), QTime(21, 8, 13)))
        : current(std::move(start))
    {
    }
    QDateTime now() const override { return current; }

    QDateTime current;
};
