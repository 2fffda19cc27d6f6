#include "adapters/GermanQtTexts.h"
#include "app/CheckRun.h"
#include "app/CommandLine.h"
#include "app/Program.h"
#include "app/Service.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

void nameTheApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Telvarin"));
    QCoreApplication::setOrganizationName(QStringLiteral("Telvarin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TELVARIN_VERSION));
}

// The program directory: the one named on the command line, else the program file's.
QString programDirectory(const CommandLine &line)
{
    if (line.dir.isEmpty())
        return QCoreApplication::applicationDirPath();
    return QDir::cleanPath(QFileInfo(line.dir).absoluteFilePath());
}

template<typename Mode> int run(const CommandLine &line)
{
    Mode mode(programDirectory(line));
    mode.start(line.startArguments);
    return mode.ended() ? 0 : QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // A put to a remote CAPI controller that has gone must fail, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine line = CommandLine::parse(arguments);
    if (!line.error.isEmpty()) {
        std::fprintf(
            stderr, "telvarin: %s\n\n%s", qPrintable(line.error), qPrintable(CommandLine::usage()));
        return 2;
    }
    if (line.help) {
        std::fputs(qPrintable(CommandLine::usage()), stdout);
        return 0;
    }
    if (!line.dir.isEmpty() && !QFileInfo(line.dir).isDir()) {
        std::fprintf(stderr, "telvarin: Verzeichnis %s gibt es nicht\n", qPrintable(line.dir));
        return 2;
    }

    // A service, and the check of the installation, need no display and load no GUI plugin.
    if (line.check) {
        QCoreApplication app(argc, argv);
        nameTheApplication();
        installGermanQtTexts(app);
        return runCheck(programDirectory(line), line.listenSeconds, line.json);
    }
    if (line.service) {
        QCoreApplication app(argc, argv);
        nameTheApplication();
        installGermanQtTexts(app);
        return run<Service>(line);
    }
    QApplication app(argc, argv);
    nameTheApplication();
    installGermanQtTexts(app);
    QApplication::setQuitOnLastWindowClosed(false);
    return run<Program>(line);
}
