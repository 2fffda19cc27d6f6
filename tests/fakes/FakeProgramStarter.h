#pragma once

#include "platform/ProgramStarter.h"

#include <QList>

// Starts nothing: records every start asked for and answers with the result the test sets.
class FakeProgramStarter final : public ProgramStarter
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };

    bool startDetached(const QString &program, const QStringList &arguments,
        const QString &workingDirectory) override
    {
        starts.append(Start {program, arguments, workingDirectory});
        return result;
    }

    QList<Start> starts;
    bool result = true;
};
