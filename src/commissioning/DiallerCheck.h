#pragma once

#include "commissioning/CheckReport.h"

#include <chrono>

class ProgramRunner;

// Whether line 2's dialler works: l2 is in the program directory and executable, and its SIP
// server resolves and answers an OPTIONS request. `l2 --options` sends that one request and
// exits: 0 when the server answered, with "OPTIONS <server>: <status> <phrase>" on standard
// output; 2 when its settings cannot be used; 4 when the server did not answer; 5 when the
// server's name does not resolve; why on standard error. It runs in an empty directory of its
// own, so that a dialler that takes the option for a call leaves no marker where the running
// Telvarin reads them.
class DiallerCheck
{
public:
    DiallerCheck(QString App_Pfad, ProgramRunner &runner, std::chrono::milliseconds limit);

    Finding run() const;

private:
    // The command that puts the packaged SIP dialler in place.
    QString linkCommand() const;
    // What the run's exit status says.
    Finding judge(int exitCode, const QString &output, const QString &said) const;

    const QString m_appPath;
    ProgramRunner &m_runner;
    const std::chrono::milliseconds m_limit;
};
