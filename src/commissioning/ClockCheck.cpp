/*
 * Turns systemd-timedated's answer on whether the clock is NTP-synchronised into a Finding with
 * advice.
 */
#include "commissioning/ClockCheck.h"

#include "platform/SystemQueries.h"

ClockCheck::ClockCheck(SystemQueries &system)
    : m_system(system)
{
}

Finding ClockCheck::run() const
{
    const SystemQueries::Answer<bool> answer = m_system.clockSynchronised();
    // No value means timedated could not be asked at all; the query's failure text goes into the
    // problem.
    if (!answer.value)
        return Finding::problem(
            QStringLiteral("systemd-timedated nicht erreichbar: ") + answer.failure,
            QStringLiteral("auf dem Rechner selbst prüfen (timedatectl); in einem Container fehlt "
                           "timedated meist, dann die Uhr des Wirts prüfen"));
    // A value of false means timedated answered, but the clock is not synchronised.
    if (!*answer.value)
        return Finding::problem(QStringLiteral("die Systemuhr ist nicht synchronisiert"),
            QStringLiteral("NTP einschalten (timedatectl set-ntp true) und einen erreichbaren "
                           "Zeitserver eintragen (/etc/systemd/timesyncd.conf)"));
    return Finding::ok(QStringLiteral("per NTP synchronisiert"));
}
