#pragma once

#include "adapters/BusCall.h"
#include "platform/SystemQueries.h"

#include <chrono>

// The questions to the system's services over D-Bus: logind's CanReboot on
// org.freedesktop.login1.Manager, timedated's property NTPSynchronized of
// org.freedesktop.timedate1. Each question, connecting to the bus included, waits for its
// answer at most the limit, also when the bus itself does not answer.
class SystemBusQueries final : public SystemQueries
{
public:
    // The system bus, or the bus at the address (tests have a bus of their own).
    explicit SystemBusQueries(
        QString busAddress = {}, std::chrono::milliseconds limit = std::chrono::seconds(5));

    Answer<QString> canReboot() override;
    Answer<bool> clockSynchronised() override;

private:
    BusCall m_bus;
};
