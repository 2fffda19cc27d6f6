#include "app/CommandLine.h"
#include "app/Launch.h"
#include "desktop/Program.h"

#include <QApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

// telvarin: the gateway with its main window, and the one command for every way of running.

namespace {

// Runs the service program telvarin-service from this program file's directory in this
// process, with the same arguments (execv, no shell): a way without a window then has no GUI
// library loaded, and systemd still sees the process it started. Returns only when that
// failed, with the exit status.
int handOverToServiceProgram(char *argv[])
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    std::string service = (self.parent_path() / "telvarin-service").string();
    if (!error) {
        std::vector<char *> arguments {service.data()};
        for (char **argument = argv + 1; *argument != nullptr; ++argument)
            arguments.push_back(*argument);
        arguments.push_back(nullptr);
        ::execv(service.c_str(), arguments.data());
        error.assign(errno, std::generic_category());
    }
    std::fprintf(
        stderr, "telvarin: %s startet nicht: %s\n", service.c_str(), error.message().c_str());
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // A put to a remote CAPI controller that has gone must fail, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    const CommandLine line = CommandLine::fromMain(argc, argv);
    if (const std::optional<int> status = line.answerAtOnce())
        return *status;
    if (line.withoutWindow())
        return handOverToServiceProgram(argv);
    QApplication app(argc, argv);
    prepareApplication(app);
    QApplication::setQuitOnLastWindowClosed(false);
    return runUntilEnd<Program>(line);
}
