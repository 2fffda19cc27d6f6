#pragma once

#include "platform/ProgramStarter.h"

// Starts programs with QProcess::startDetached: the program file is executed directly with the
// argument list, never through a shell.
class QtProgramStarter final : public ProgramStarter
{
public:
    bool startDetached(const QString &program, const QStringList &arguments,
        const QString &workingDirectory) override;
};
