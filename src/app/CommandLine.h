#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The command line: how the program runs and where its files live.
struct CommandLine
{
    bool service = false; // --service: no window, for systemd
    bool help = false; // --help
    bool check = false; // --check: the commissioning report instead of the gateway
    bool json = false; // --json: the report as JSON
    int listenSeconds = 0; // --listen N: the report listens N s for a selection; 0: not
    QString dir; // --dir: the program directory; empty: the program file's directory
    QStringList startArguments; // what the start-up sees: "-w" to wait before starting
    QString error; // what is wrong with the command line; empty when nothing is

    static CommandLine parse(const QStringList &arguments);
    // The command line main() is given, argv[1] on, in the locale's encoding.
    static CommandLine fromMain(int argc, char *argv[]);
    static QString usage();

    // What is answered before anything runs: the usage for --help (status 0); a mistake, or a
    // program directory that does not exist, on standard error with the usage (status 2).
    // Nothing when the program runs.
    std::optional<int> answerAtOnce() const;
    // Whether the way of running has no window (the service, the check): such a way runs from
    // the service program telvarin-service, which loads no GUI library.
    bool withoutWindow() const { return service || check; }
};
