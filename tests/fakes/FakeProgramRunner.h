#pragma once

#include "platform/ProgramRunner.h"

#include <QList>

// Runs nothing: records every run asked for and answers with the result the test sets.
class FakeProgramRunner final : public ProgramRunner
{
public:
    struct Run
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };

    Result run(const QString &program, const QStringList &arguments,
        const QString &workingDirectory, std::chrono::milliseconds) override
    {
        runs.append({program, arguments, workingDirectory});
        return result;
    }

    QList<Run> runs;
    Result result;
};
