#pragma once

#include <QString>
#include <QStringList>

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
    static QString usage();
};
