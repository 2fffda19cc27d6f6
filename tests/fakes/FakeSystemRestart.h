#pragma once

#include "platform/SystemRestart.h"

// Restarts nothing: counts the requests; a test refuses one by emitting refused.
class FakeSystemRestart final : public SystemRestart
{
public:
    void requestRestart() override { ++requests; }

    int requests = 0;
};
