#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

// Runs an outside program to its end and collects what it said. Every entry of the argument
// list reaches the program as one argument, as it stands: no shell sees it.
class ProgramRunner
{
public:
    struct Result
    {
        enum class End { NotStarted, TooLong, Exited };
        End end = End::NotStarted;
        int exitCode = -1; // when it exited
        QString output; // its standard output
        QString errors; // its standard error, or why it did not start
    };

    virtual ~ProgramRunner() = default;

    // Waits at most the limit; a run that takes longer is killed.
    virtual Result run(const QString &program, const QStringList &arguments,
        const QString &workingDirectory, std::chrono::milliseconds limit) = 0;
};
