/*
 * Names the application for the settings store, installs Qt's German texts, and chooses the
 * program directory from the command line.
 */
#include "app/Launch.h"

#include "adapters/GermanQtTexts.h"

#include <QDir>
#include <QFileInfo>

void prepareApplication(QCoreApplication &app)
{
    QCoreApplication::setApplicationName(QStringLiteral("Telvarin"));
    QCoreApplication::setOrganizationName(QStringLiteral("Telvarin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TELVARIN_VERSION));
    installGermanQtTexts(app);
}

QString programDirectory(const CommandLine &line)
{
    if (line.dir.isEmpty())
        return QCoreApplication::applicationDirPath();
    // A relative --dir is made absolute against the current directory, and cleanPath removes "."
    // and ".." parts.
    return QDir::cleanPath(QFileInfo(line.dir).absoluteFilePath());
}
