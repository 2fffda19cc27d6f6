/*
 * Builds this machine's adapters, hands them to a commissioning run for the program directory, and
 * prints the run's report on standard output, as JSON or as UTF-8 text. The exit status tells
 * whether the report passed.
 */
#include "app/CheckRun.h"

#include "adapters/Libcapi20.h"
#include "adapters/LinuxOccupancy.h"
#include "adapters/QtNetworkReach.h"
#include "adapters/QtProgramRunner.h"
#include "adapters/QtSettingsStore.h"
#include "adapters/SystemBusQueries.h"
#include "adapters/line/ThreadedSerialPort.h"
#include "commissioning/Commissioning.h"

#include <cstdio>

int runCheck(const QString &App_Pfad, int listenSeconds, bool json)
{
    QtSettingsStore store;
    ThreadedSerialPort port(store);
    Libcapi20 capi;
    const LinuxOccupancy occupancy;
    SystemBusQueries system;
    QtProgramRunner runner;
    QtNetworkReach network;
    Commissioning::Options options;
    options.App_Pfad = App_Pfad;
    options.storeFile = store.fileName();
    // The program with its window, and the service program it hands the service over to.
    options.ownPrograms = {QStringLiteral("telvarin"), QStringLiteral("telvarin-service")};
    options.listenSeconds = listenSeconds;
    Commissioning commissioning({store, port, capi, occupancy, system, runner, network}, options);
    const CheckReport report = commissioning.run();
    const QByteArray printed = json ? report.json() : report.text().toUtf8();
    // fwrite with the byte count writes the report as it stands, with no need for a terminating
    // zero.
    std::fwrite(printed.constData(), 1, static_cast<std::size_t>(printed.size()), stdout);
    return report.passed() ? 0 : 1;
}
