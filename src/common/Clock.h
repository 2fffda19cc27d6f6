#pragma once

#include <QDateTime>

// The PC clock, as the core sees it; tests hand in a clock they set themselves.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
