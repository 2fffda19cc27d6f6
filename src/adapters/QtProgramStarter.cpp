/*
 * Starts a program with its output forwarded and its input read from the null device, and hands
 * back a run object that owns the live QProcess. The run passes terminate and kill through and
 * reports whether the process is still going. A run destroyed while its process is still going
 * kills it and waits up to two seconds for it.
 */
#include "adapters/QtProgramStarter.h"

#include <QProcess>

namespace {

// Waiting for a killed program to be reaped.
constexpr int kReapMs = 2000;

class QtProgramRun final : public ProgramRun
{
public:
    explicit QtProgramRun(std::unique_ptr<QProcess> process)
        : m_process(std::move(process))
    {
    }
    ~QtProgramRun() override
    {
        if (running()) {
            m_process->kill();
            m_process->waitForFinished(kReapMs);
        }
    }
    Q_DISABLE_COPY_MOVE(QtProgramRun)

    bool running() const override { return m_process->state() != QProcess::NotRunning; }
    void terminate() override { m_process->terminate(); }
    void kill() override { m_process->kill(); }

private:
    std::unique_ptr<QProcess> m_process;
};

} // namespace

std::unique_ptr<ProgramRun> QtProgramStarter::start(
    const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(workingDirectory);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    // A program that has not started within the same two seconds gives null, never a run.
    if (!process->waitForStarted(kReapMs))
        return nullptr;
    return std::make_unique<QtProgramRun>(std::move(process));
}
