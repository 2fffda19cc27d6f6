#include "app/Program.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    // A put to a remote CAPI controller that has gone must fail, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Telvarin"));
    QApplication::setOrganizationName(QStringLiteral("Telvarin"));
    QApplication::setApplicationVersion(QStringLiteral(TELVARIN_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    Program program(QCoreApplication::applicationDirPath());
    program.start(QCoreApplication::arguments().mid(1));
    return program.ended() ? 0 : QApplication::exec();
}
