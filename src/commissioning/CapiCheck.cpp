#include "commissioning/CapiCheck.h"

#include "dialout/CapiRegistration.h"
#include "platform/CapiLibrary.h"

#include <QStringList>
#include <QThread>

namespace {

// Beyond the registration's own bound: a registration still unsettled then is given up.
constexpr int kMostTicks = 10;

} // namespace

CapiCheck::CapiCheck(CapiLibrary &library, std::chrono::milliseconds tick)
    : m_library(library)
    , m_tick(tick)
{
}

Finding CapiCheck::run()
{
    QString failure;
    // The first callback keeps the registration's reason for failing, and the loop below stops as
    // soon as it is set; the other two callbacks do nothing.
    CapiRegistration registration(m_library,
        {[&failure](const QString &, const QString &why) { failure = why; }, [] {}, [] {}});
    registration.start();
    // Without a configured controller there is nothing to tick, so the problem names the missing
    // configuration at once.
    if (!registration.configured())
        return Finding::problem(QStringLiteral("kein Controller eingerichtet, es fehlt jedes von: ")
                                    + m_library.missingConfiguration().join(QStringLiteral(", ")),
            QStringLiteral("den Controller in /etc/capi20.conf oder ~/.capi20rc des Benutzers "
                           "eintragen, etwa: REMOTE fritzbox 192.168.178.1 5031"));
    for (int tick = 0; !registration.registered() && failure.isEmpty(); ++tick) {
        // With Commissioning's default tick of 1000 ms, a silent controller ends the loop after
        // about 10 s with "keine Antwort".
        if (tick == kMostTicks) {
            failure = QStringLiteral("keine Antwort");
            break;
        }
        QThread::msleep(static_cast<unsigned long>(m_tick.count()));
        registration.tick();
    }
    // The id is read before the release, and 0 is taken as "not registered", with the kept reason
    // in the problem.
    const unsigned applId = registration.applId();
    registration.release();
    if (applId == 0)
        return Finding::problem(QStringLiteral("Anmeldung fehlgeschlagen: ") + failure,
            QStringLiteral("Controller einschalten und erreichbar machen, Adresse und Port in der "
                           "CAPI-Konfiguration prüfen"));
    return Finding::ok(
        QStringLiteral("angemeldet als Anwendung %1 und wieder abgemeldet").arg(applId));
}
