#pragma once

#include "supervision/LoginGate.h"

// Logged in or not as the test says; the gate logs in when loginAtGate is set, and answers
// Ending while ending is set.
class FakeLoginGate final : public LoginGate
{
public:
    Outcome passGate() override
    {
        if (ending)
            return Outcome::Ending;
        if (loggedIn)
            return Outcome::LoggedIn;
        ++gateRuns;
        loggedIn = loginAtGate;
        return loggedIn ? Outcome::LoggedIn : Outcome::NotLoggedIn;
    }

    bool loggedIn = false;
    bool loginAtGate = false;
    bool ending = false;
    int gateRuns = 0;
};
