#pragma once

#include "commissioning/CheckReport.h"

class SystemQueries;

// Whether the system clock is synchronised (systemd-timedated's NTPSynchronized): the times in
// the protocols are evidence.
class ClockCheck
{
public:
    explicit ClockCheck(SystemQueries &system);

    Finding run() const;

private:
    SystemQueries &m_system;
};
