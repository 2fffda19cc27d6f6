#pragma once

// The operator login as protected commands see it.
class LoginGate
{
public:
    virtual ~LoginGate() = default;

    virtual bool Angemeldet() const = 0;
    // Asks the operator to log in and waits, with events running, until the login ends.
    virtual void runGate() = 0;

    // Logged in already, or after the gate: whether a protected command may go on.
    bool ensureLoggedIn()
    {
        if (!Angemeldet())
            runGate();
        return Angemeldet();
    }
};
