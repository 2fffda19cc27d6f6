/*
 * Connects to the serial device server named by a network port address through NetworkReach and
 * turns the outcome into a Finding. The bound is given to each attempt, and each way the attempt
 * can end has its own message and advice. Failures without a category of their own share the
 * server advice with a timeout.
 */
#include "commissioning/NetworkLineCheck.h"

#include "platform/LineAddress.h"
#include "platform/NetworkReach.h"

namespace {

constexpr std::chrono::milliseconds::rep kMsPerSecond = 1000;

} // namespace

NetworkLineCheck::NetworkLineCheck(NetworkReach &reach, std::chrono::milliseconds bound)
    : m_reach(reach)
    , m_bound(bound)
{
}

Finding NetworkLineCheck::run(
    const QString &port, const LineAddress &address, const QString &settings) const
{
    // The connection is made within m_bound and reported through Result.end, and on success
    // through peer.
    const NetworkReach::Result reached = m_reach.reach(address.host, address.port, m_bound);
    const QString serverAdvice =
        QStringLiteral("Adresse, Netz und Firewall zum Geräteserver prüfen");
    switch (reached.end) {
    case NetworkReach::Result::End::Connected:
        // Only for RFC 2217 are the stored settings shown, since only then are they set on the far
        // port.
        if (address.kind == LineAddress::Kind::Rfc2217)
            return Finding::ok(
                QStringLiteral("%1, verbunden mit %2, %3").arg(port, reached.peer, settings));
        return Finding::ok(QStringLiteral("%1, verbunden mit %2 (Geschwindigkeit und Format "
                                          "stellt der Geräteserver ein)")
                               .arg(port, reached.peer));
    case NetworkReach::Result::End::NameUnknown:
        return Finding::problem(
            QStringLiteral("%1: der Name %2 löst sich nicht auf").arg(port, address.host),
            QStringLiteral("den Namen in DNS oder /etc/hosts eintragen, oder im Speicher unter "
                           "[Schnittstellen] die Adresse schreiben"));
    case NetworkReach::Result::End::Refused:
        return Finding::problem(QStringLiteral("%1: Verbindung abgewiesen").arg(port),
            QStringLiteral("den Geräteserver prüfen: läuft er (etwa systemctl status ser2net), "
                           "und nimmt er an Port %1 Verbindungen an?")
                .arg(address.port));
    case NetworkReach::Result::End::TimedOut:
        // The bound is rounded up to whole seconds: 2500 ms shows "3 s", 2000 ms shows "2 s".
        return Finding::problem(QStringLiteral("%1: keine Verbindung in %2 s")
                                    .arg(port)
                                    .arg((m_bound.count() + kMsPerSecond - 1) / kMsPerSecond),
            serverAdvice);
    // A failure with no category of its own falls through to the message with its reason after the
    // switch.
    case NetworkReach::Result::End::Failed: break;
    }
    return Finding::problem(
        QStringLiteral("%1: keine Verbindung (%2)").arg(port, reached.reason), serverAdvice);
}
