#pragma once

#include "platform/ProgramStarter.h"

#include <QList>

#include <memory>

// Starts nothing: records every start asked for, answers with the result the test sets, and
// lets the test end the latest run (or see it ended).
class FakeProgramStarter final : public ProgramStarter
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };
    // What became of a run: the test reads and sets it.
    struct RunState
    {
        bool running = true;
        bool terminated = false;
        bool killed = false;
    };

    std::unique_ptr<ProgramRun> start(const QString &program, const QStringList &arguments,
        const QString &workingDirectory) override
    {
        starts.append(Start {program, arguments, workingDirectory});
        if (!result)
            return nullptr;
        runs.append(std::make_shared<RunState>());
        return std::make_unique<Run>(runs.last());
    }

    QList<Start> starts;
    QList<std::shared_ptr<RunState>> runs;
    bool result = true;

private:
    class Run final : public ProgramRun
    {
    public:
        explicit Run(std::shared_ptr<RunState> state)
            : m_state(std::move(state))
        {
        }
        bool running() const override { return m_state->running; }
        void terminate() override { m_state->terminated = true; }
        void kill() override
        {
            m_state->killed = true;
            m_state->running = false;
        }

    private:
        std::shared_ptr<RunState> m_state;
    };
};
