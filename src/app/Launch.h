#pragma once

#include "app/CommandLine.h"

#include <QCoreApplication>
#include <QString>

// What both program files (telvarin with its window, telvarin-service without) do once the
// application object exists: name it as the settings store wants, give Qt's texts in German,
// and run one way of running the gateway until it ends.

// The application's name, organisation and version, and Qt's own texts in German.
void prepareApplication(QCoreApplication &app);

// The program directory: the one named on the command line, else the program file's.
QString programDirectory(const CommandLine &line);

// Builds the way of running (Program, Service) in the program directory, starts it and runs
// the event loop until it has ended; the exit status.
template<typename Mode> int runUntilEnd(const CommandLine &line)
{
    Mode mode(programDirectory(line));
    mode.start(line.startArguments);
    return mode.ended() ? 0 : QCoreApplication::exec();
}
