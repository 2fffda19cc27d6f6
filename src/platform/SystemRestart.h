#pragma once

// The restart of the whole machine, as the supervision asks for it: the system shuts down and
// boots again, and asks every program to end on its way down (this one then runs its close
// handling as at any system shutdown). Nothing is forced. The request returns at once; whether
// the system follows is its own decision, and a refusal is not reported.
class SystemRestart
{
public:
    virtual ~SystemRestart() = default;

    virtual void requestRestart() = 0;
};
