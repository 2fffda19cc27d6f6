#include "app/CheckRun.h"
#include "app/CommandLine.h"
#include "app/Launch.h"
#include "app/Service.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <csignal>
#include <optional>

// telvarin-service: the gateway without any window. It links no GUI library, so a service
// keeps only what it runs with in memory; telvarin hands its ways without a window over to it.

namespace {

// The service loads no Qt plugin. It needs none (no display, no TLS), and the status page's
// HTTP server would otherwise load Qt's TLS backends with OpenSSL, some 4 MB that nothing
// uses. Qt's TLS set-up then only warns that there is no backend; those warnings are left out.
void keepPluginsOut()
{
    QCoreApplication::setLibraryPaths({});
    QLoggingCategory::setFilterRules(QStringLiteral("qt.network.ssl.warning=false"));
}

// The ways of running without any window: the check of the installation, and the service,
// whether --service is given or not.
int runWithoutWindow(int argc, char *argv[], const CommandLine &line)
{
    QCoreApplication app(argc, argv);
    prepareApplication(app);
    if (line.check)
        return runCheck(programDirectory(line), line.listenSeconds, line.json);
    keepPluginsOut();
    return runUntilEnd<Service>(line);
}

} // namespace

int main(int argc, char *argv[])
{
    // A put to a remote CAPI controller that has gone must fail, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    const CommandLine line = CommandLine::fromMain(argc, argv);
    if (const std::optional<int> status = line.answerAtOnce())
        return *status;
    return runWithoutWindow(argc, argv, line);
}
