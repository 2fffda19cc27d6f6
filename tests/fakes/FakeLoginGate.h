#pragma once

#include "app/LoginGate.h"

// Logged in or not as the test says; the gate logs in when loginAtGate is set.
class FakeLoginGate final : public LoginGate
{
public:
    bool Angemeldet() const override { return loggedIn; }
    void runGate() override
    {
        ++gateRuns;
        loggedIn = loginAtGate;
    }

    bool loggedIn = false;
    bool loginAtGate = false;
    int gateRuns = 0;
};
