#pragma once

#include "commissioning/CheckReport.h"

class SettingsStore;
class SystemQueries;

// Whether the watchdog's restart of the PC would be carried out, without restarting anything:
// the site's own restart command (System/Neustartbefehl) names a program that can be started,
// or else systemd-logind lets this user restart the machine without being asked (CanReboot
// "yes").
class RestartCheck
{
public:
    RestartCheck(const SettingsStore &store, SystemQueries &system);

    Finding run() const;

private:
    Finding siteCommand(const QString &command) const;

    const SettingsStore &m_store;
    SystemQueries &m_system;
};
