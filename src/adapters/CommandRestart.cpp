#include "adapters/CommandRestart.h"

#include <QProcess>

CommandRestart::CommandRestart(QString command)
    : m_command(std::move(command))
{
}

void CommandRestart::requestRestart()
{
    QStringList arguments = QProcess::splitCommand(m_command);
    if (arguments.isEmpty())
        return;
    const QString program = arguments.takeFirst();
    QProcess::startDetached(program, arguments);
}
