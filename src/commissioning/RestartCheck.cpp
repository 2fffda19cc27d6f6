/*
 * Checks, without restarting, that the PC restart would work. A restart command stored under
 * System/Neustartbefehl is checked by siteCommand(), which only looks for its program; without
 * one, systemd-logind's CanReboot answer is read through SystemQueries. Only "yes" passes, since
 * any other answer would stop or delay an unattended restart.
 */
#include "commissioning/RestartCheck.h"

#include "platform/SettingsStore.h"
#include "platform/SystemQueries.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Shared by the "challenge" and the refused answers: both need the polkit rule to allow this user
// to reboot.
const QString kPolkitAdvice =
    QStringLiteral("die polkit-Regel /usr/share/polkit-1/rules.d/50-telvarin.rules muss diesem "
                   "Benutzer org.freedesktop.login1.reboot erlauben; als Benutzer des Dienstes "
                   "prüfen");

} // namespace

RestartCheck::RestartCheck(const SettingsStore &store, SystemQueries &system)
    : m_store(store)
    , m_system(system)
{
}

Finding RestartCheck::run() const
{
    const QString command =
        m_store.value(QStringLiteral("System"), QStringLiteral("Neustartbefehl"));
    // A command of blanks alone counts as none, and the logind path is taken.
    if (!command.trimmed().isEmpty())
        return siteCommand(command);
    const SystemQueries::Answer<QString> answer = m_system.canReboot();
    // No value means logind could not be asked at all; failure says why.
    if (!answer.value)
        return Finding::problem(
            QStringLiteral("systemd-logind nicht erreichbar: ") + answer.failure,
            QStringLiteral("der Neustart braucht systemd-logind am Systembus (in einem Container "
                           "fehlt er meist), oder unter [System] Neustartbefehl= einen eigenen "
                           "Befehl"));
    if (*answer.value == u"yes")
        return Finding::ok(QStringLiteral("systemd-logind erlaubt ihn"));
    if (*answer.value == u"challenge")
        return Finding::problem(
            QStringLiteral("systemd-logind verlangt dafür ein Passwort (CanReboot \"challenge\")"),
            kPolkitAdvice);
    // Any other answer, for example "no", is a refusal, and is shown as logind gave it.
    return Finding::problem(
        QStringLiteral("systemd-logind lässt ihn nicht zu (CanReboot \"%1\")").arg(*answer.value),
        kPolkitAdvice);
}

Finding RestartCheck::siteCommand(const QString &command) const
{
    // Split and found as the restart will split and start it, but not run.
    const QStringList words = QProcess::splitCommand(command);
    // value(0) is empty when the command has no words, and an empty program ends in the problem
    // below.
    const QString program = words.value(0);
    // An absolute path is taken as it stands; any other program is looked up on PATH, which gives
    // an empty string when nothing is found.
    const QString found =
        QFileInfo(program).isAbsolute() ? program : QStandardPaths::findExecutable(program);
    const QFileInfo file(found);
    if (found.isEmpty() || !file.isFile() || !file.isExecutable())
        return Finding::problem(
            QStringLiteral("der Neustartbefehl \"%1\" nennt kein ausführbares Programm")
                .arg(command),
            QStringLiteral("[System] Neustartbefehl= im Speicher berichtigen oder leeren (dann "
                           "startet systemd-logind neu)"));
    return Finding::ok(QStringLiteral("eigener Befehl %1, nicht ausgeführt").arg(found));
}
