#pragma once

#include "platform/ProgramStarter.h"

// Starts programs with QProcess: the program file is executed directly with the argument list,
// never through a shell. Its output goes where the gateway's own goes (the journal); it reads
// nothing. A run still going when its owner lets go of it is killed.
class QtProgramStarter final : public ProgramStarter
{
public:
    std::unique_ptr<ProgramRun> start(const QString &program, const QStringList &arguments,
        const QString &workingDirectory) override;
};
