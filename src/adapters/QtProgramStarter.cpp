#include "adapters/QtProgramStarter.h"

#include <QProcess>

bool QtProgramStarter::startDetached(
    const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    return QProcess::startDetached(program, arguments, workingDirectory);
}
