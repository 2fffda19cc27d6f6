#pragma once

// The operator login as protected commands see it.
class LoginGate
{
public:
    // How a pass through the gate ended.
    enum class Outcome { LoggedIn, NotLoggedIn, Ending };

    virtual ~LoginGate() = default;

    // Passes at once when somebody is logged in; otherwise asks the operator to log in and
    // waits, with events running, until the login dialog is answered or has gone. Ending as
    // soon as the program is ending, whoever is logged in.
    virtual Outcome passGate() = 0;

    // Whether a protected command may go on.
    bool ensureLoggedIn() { return passGate() == Outcome::LoggedIn; }
};
