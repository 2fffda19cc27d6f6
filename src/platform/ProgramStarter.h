#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// One run of an outside program, owned by whoever started it.
class ProgramRun
{
public:
    virtual ~ProgramRun() = default;
    virtual bool running() const = 0;
    // Asks it to end (SIGTERM).
    virtual void terminate() = 0;
    // Ends it at once (SIGKILL).
    virtual void kill() = 0;
};

// Starts an outside program. Every entry of the argument list reaches the program as one
// argument, as it stands: no shell sees it.
class ProgramStarter
{
public:
    virtual ~ProgramStarter() = default;
    // The run, or nothing when the program did not start.
    virtual std::unique_ptr<ProgramRun> start(
        const QString &program, const QStringList &arguments, const QString &workingDirectory) = 0;
};
