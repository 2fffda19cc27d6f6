/*
 * Reads the status page settings from the store and asks Occupancy whether their address and port
 * can be listened on, turning the answer into a Finding. A missing configuration without a problem
 * means the page is off. Where the port is taken, the holder decides: the running Telvarin passes,
 * an unknown or foreign process is a problem.
 */
#include "commissioning/StatusPageCheck.h"

#include "commissioning/HolderText.h"
#include "config/StatusPageSettings.h"
#include "platform/Occupancy.h"

StatusPageCheck::StatusPageCheck(
    const SettingsStore &store, const Occupancy &occupancy, QStringList ownPrograms)
    : m_store(store)
    , m_occupancy(occupancy)
    , m_ownPrograms(std::move(ownPrograms))
{
}

Finding StatusPageCheck::run() const
{
    const StatusPageReading reading = readStatusPageSettings(m_store);
    // No settings and no problem is the switched-off state; no settings with a problem is a broken
    // section.
    if (!reading.settings && reading.problem.isEmpty())
        return Finding::ok(QStringLiteral("abgeschaltet"));
    if (!reading.settings)
        return Finding::problem(
            reading.problem, QStringLiteral("den Abschnitt [Status] im Speicher berichtigen"));
    const StatusPageSettings &settings = *reading.settings;
    // An address with a colon is IPv6 and gets brackets: "::1" with port 8080 gives "[::1]:8080".
    const QString where =
        (settings.address.contains(u':') ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2"))
            .arg(settings.address)
            .arg(settings.port);
    const Occupancy::Listening listening =
        m_occupancy.tryListening(settings.address, settings.port);
    // Only a free address passes here; every later case found it taken or unusable.
    if (listening.free)
        return Finding::ok(where + QStringLiteral(" ist frei"));
    const QString advice =
        QStringLiteral("das andere Programm beenden oder unter [Status] einen anderen Port wählen");
    // A failure text means listening failed for another reason than a holder, so the advice is
    // about the address and port.
    if (!listening.failure.isEmpty())
        return Finding::problem(where + QStringLiteral(": ") + listening.failure,
            QStringLiteral("unter [Status] eine Adresse dieses Rechners und einen Port ab 1024 "
                           "eintragen"));
    // A taken port whose holder cannot be read may belong to another user, hence the advice to
    // look as the service user or root.
    if (!listening.holder)
        return Finding::problem(where
                                    + QStringLiteral(" belegt von einem Programm, das nicht zu "
                                                     "erkennen ist"),
            QStringLiteral("als Benutzer des Dienstes oder als root prüfen; sonst ") + advice);
    if (m_ownPrograms.contains(listening.holder->program))
        return Finding::ok(where + QStringLiteral(" gehört dem laufenden Telvarin, ")
                           + holderText(*listening.holder));
    return Finding::problem(
        where + QStringLiteral(" belegt von ") + holderText(*listening.holder), advice);
}
