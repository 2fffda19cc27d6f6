#pragma once

#include <QString>
#include <QStringList>

// Starts an outside program and leaves it running on its own. Every entry of the argument list
// reaches the program as one argument, as it stands: no shell sees it.
class ProgramStarter
{
public:
    virtual ~ProgramStarter() = default;
    // True when the program was started.
    virtual bool startDetached(
        const QString &program, const QStringList &arguments, const QString &workingDirectory) = 0;
};
