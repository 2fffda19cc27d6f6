/*
 * Checks the nurse-call port as stored: it applies the stored settings to the port, reads the
 * port's device address and takes one of two paths. A network address is handed to
 * NetworkLineCheck; a local device must exist, be free of other processes and open with the
 * settings. m_opened records whether the port could be reached here, for a later listening check;
 * it is reset at the start of every run().
 */
#include "commissioning/SerialCheck.h"

#include "commissioning/HolderText.h"
#include "commissioning/NetworkLineCheck.h"
#include "config/PortStore.h"
#include "platform/LineAddress.h"
#include "platform/Occupancy.h"
#include "platform/SerialPort.h"

#include <QFileInfo>

namespace {

// Only a refused setting points to the settings; any other open error points to permissions or
// another program.
QString openAdvice(int error)
{
    if (error == SerialPort::SettingFailed)
        return QStringLiteral("das Gerät kann diese Einstellung nicht: [Einstellungen] im Speicher "
                              "an die Rufanlage anpassen");
    return QStringLiteral("Rechte prüfen (der Benutzer braucht die Gruppe dialout) und ob ein "
                          "anderes Programm das Gerät offen hat");
}

} // namespace

SerialCheck::SerialCheck(Services services)
    : m_s(std::move(services))
{
}

Finding SerialCheck::run()
{
    // Reset first, so a failed run never leaves the result of an earlier one behind.
    m_opened = false;
    // The stored settings must be applied before the port number and settings are read from the
    // port below.
    if (const PortStore::Applied applied = PortStore::apply(m_s.store, m_s.port);
        !applied.refusal.isEmpty())
        return Finding::problem(
            QStringLiteral("gespeicherte Einstellung abgelehnt: ") + applied.refusal,
            QStringLiteral("[Einstellungen] im Speicher berichtigen (etwa Einstellungen=9600,E,7,1 "
                           "und Handshaking=0)"));
    const int number = m_s.port.commPort();
    const QString device = PortStore::device(m_s.store, number);
    // The label used in every message, for example "COM1 = /dev/ttyUSB0".
    const QString port = QStringLiteral("COM%1 = %2").arg(number).arg(device);
    QString invalid;
    // parse() fills invalid with its reason when it yields no address.
    const std::optional<LineAddress> address = LineAddress::parse(device, &invalid);
    if (!address)
        return Finding::problem(invalid,
            QStringLiteral("im Speicher unter [Schnittstellen] Com%1= ein Gerät, tcp://Host:Port "
                           "oder rfc2217://Host:Port eintragen")
                .arg(number));
    // For a network line the port's settings are shown too, since NetworkLineCheck reports them
    // for RFC 2217; a connection counts as opened.
    if (address->network()) {
        Finding reached = NetworkLineCheck(m_s.network, m_s.networkBound)
                              .run(port, *address,
                                  QStringLiteral("\"%1\", Handshaking %2")
                                      .arg(m_s.port.settings())
                                      .arg(m_s.port.handshaking()));
        m_opened = reached.passed;
        return reached;
    }
    if (!QFileInfo::exists(device))
        return Finding::problem(port + QStringLiteral(" fehlt"),
            QStringLiteral("Adapter einstecken, oder im Speicher unter [Schnittstellen] Com%1= "
                           "das richtige Gerät eintragen (beständig: /dev/serial/by-id/...)")
                .arg(number));
    if (const auto holder = m_s.occupancy.deviceHolder(device)) {
        // A device held by Telvarin itself passes, but m_opened stays false, so a listening check
        // will not try to open it.
        if (m_s.ownPrograms.contains(holder->program))
            return Finding::ok(port + QStringLiteral(" in Betrieb bei Telvarin, ")
                               + holderText(*holder) + QStringLiteral(", nicht geöffnet"));
        return Finding::problem(port + QStringLiteral(" belegt von ") + holderText(*holder),
            QStringLiteral(
                "das andere Programm beenden: die Schnittstelle gehört Telvarin allein"));
    }
    // The port is opened only to prove that it can be, and is closed again at once.
    if (!m_s.port.setPortOpen(true))
        return Finding::problem(m_s.port.errorText(), openAdvice(m_s.port.errorNumber()));
    m_s.port.setPortOpen(false);
    m_opened = true;
    return Finding::ok(QStringLiteral("%1, \"%2\", Handshaking %3")
                           .arg(port, m_s.port.settings())
                           .arg(m_s.port.handshaking()));
}
