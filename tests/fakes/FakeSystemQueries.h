#pragma once

#include "platform/SystemQueries.h"

// The system's services as the test says: by default logind allows the restart and the clock
// is synchronised.
class FakeSystemQueries final : public SystemQueries
{
public:
    Answer<QString> canReboot() override { return reboot; }
    Answer<bool> clockSynchronised() override { return clock; }

    Answer<QString> reboot {QStringLiteral("yes"), {}};
    Answer<bool> clock {true, {}};
};
