/*
 * Runs a program to its end within one time limit and returns its exit code and both outputs, or
 * the start error, or TooLong.
 */
#include "adapters/QtProgramRunner.h"

#include <QDeadlineTimer>
#include <QProcess>

namespace {

// How long a killed run may take to be gone.
constexpr int kKilledMs = 2000;

} // namespace

ProgramRunner::Result QtProgramRunner::run(const QString &program, const QStringList &arguments,
    const QString &workingDirectory, std::chrono::milliseconds limit)
{
    // Start and finish share this deadline: a start that takes 300 ms of a 1000 ms limit leaves
    // 700 ms to finish.
    const QDeadlineTimer deadline(limit);
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    // Input from the null device ends at once, so a program that reads standard input does not
    // wait.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    Result result;
    if (!process.waitForStarted(static_cast<int>(deadline.remainingTime()))) {
        result.errors = process.errorString();
        return result;
    }
    if (!process.waitForFinished(static_cast<int>(deadline.remainingTime()))) {
        process.kill();
        process.waitForFinished(kKilledMs);
        result.end = Result::End::TooLong;
        return result;
    }
    result.end = Result::End::Exited;
    // A crashed program gives -1 instead of an exit code.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}
