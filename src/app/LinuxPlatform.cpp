/*
 * Chooses the restart adapter while it is built, and bundles its adapters with the prompts, login
 * dialog and icon of one way of running into a Core::Platform.
 */
#include "app/LinuxPlatform.h"

#include "adapters/CommandRestart.h"
#include "adapters/LogindRestart.h"

namespace {

std::unique_ptr<SystemRestart> restartOfThisSite(const SettingsStore &store)
{
    const QString command = store.value(QStringLiteral("System"), QStringLiteral("Neustartbefehl"));
    // A command of only spaces counts as none, so logind is used; a command that is used is passed
    // untrimmed.
    if (!command.trimmed().isEmpty())
        return std::make_unique<CommandRestart>(command);
    return std::make_unique<LogindRestart>();
}

} // namespace

LinuxPlatform::LinuxPlatform()
    : restart(restartOfThisSite(store))
{
}

Core::Platform LinuxPlatform::with(
    OperatorPrompts &prompts, LoginDialog &loginDialog, TrayIcon &trayIcon)
{
    return {port, capi, starter, store, clock, *restart, prompts, loginDialog, trayIcon};
}
