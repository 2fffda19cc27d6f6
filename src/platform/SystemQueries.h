#pragma once

#include <QString>

#include <optional>

// What the system's own services say about the machine, asked over the system bus, each
// question bounded in time.
class SystemQueries
{
public:
    // The service's answer, or why there is none (no bus, no such service, no answer in time).
    template<typename Value> struct Answer
    {
        std::optional<Value> value;
        QString failure; // empty when answered
    };

    virtual ~SystemQueries() = default;

    // systemd-logind's CanReboot for this user: "yes", "no", "challenge" (only with a
    // password) or "na".
    virtual Answer<QString> canReboot() = 0;
    // systemd-timedated's NTPSynchronized: whether the system clock is synchronised.
    virtual Answer<bool> clockSynchronised() = 0;
};
