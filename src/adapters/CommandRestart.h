#pragma once

#include "platform/SystemRestart.h"

#include <QString>

// The restart through a command line of the site's own (the settings store's section "System",
// key "Neustartbefehl"): split into the program and its arguments as a shell would split
// words, but started directly and left running on its own, never through a shell. A command
// that does not start is reported as refused; what a started command says goes to the
// program's standard error, which it inherits.
class CommandRestart final : public SystemRestart
{
public:
    explicit CommandRestart(QString command);

    void requestRestart() override;

private:
    const QString m_command;
};
