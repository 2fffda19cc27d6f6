#pragma once

#include "platform/ProgramRunner.h"

// Runs a program to its end with QProcess: the program file is executed directly with the
// argument list, never through a shell, with nothing on its standard input. A run past its
// limit is killed. A run ended by a signal counts as exited with status -1.
class QtProgramRunner final : public ProgramRunner
{
public:
    Result run(const QString &program, const QStringList &arguments,
        const QString &workingDirectory, std::chrono::milliseconds limit) override;
};
