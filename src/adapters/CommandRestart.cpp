/*
 * Splits the configured command line into a program and its arguments and starts it detached,
 * reporting through refused when it names no program or cannot be launched.
 */
#include "adapters/CommandRestart.h"

#include <QProcess>

CommandRestart::CommandRestart(QString command)
    : m_command(std::move(command))
{
}

void CommandRestart::requestRestart()
{
    QStringList arguments = QProcess::splitCommand(m_command);
    if (arguments.isEmpty()) {
        emit refused(QStringLiteral("Neustartbefehl \"%1\" nennt kein Programm").arg(m_command));
        return;
    }
    QProcess command;
    command.setProgram(arguments.takeFirst());
    command.setArguments(arguments);
    // startDetached does not wait for the command, so only a failed launch is reported here.
    if (!command.startDetached()) {
        emit refused(QStringLiteral("Neustartbefehl %1 startet nicht: %2")
                         .arg(command.program(), command.errorString()));
    }
}
