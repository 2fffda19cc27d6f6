/*
 * Runs each check once in a fixed order, builds it from the shared platform and options, and adds
 * its Finding to one report under a stable id and an installer title. A failing check does not
 * stop the later ones: the whole report is returned.
 */
#include "commissioning/Commissioning.h"

#include "commissioning/CapiCheck.h"
#include "commissioning/ClockCheck.h"
#include "commissioning/DiallerCheck.h"
#include "commissioning/FilesCheck.h"
#include "commissioning/ListenCheck.h"
#include "commissioning/ProfileCheck.h"
#include "commissioning/RestartCheck.h"
#include "commissioning/SerialCheck.h"
#include "commissioning/StatusPageCheck.h"

Commissioning::Commissioning(Platform platform, Options options)
    : m_platform(platform)
    , m_options(std::move(options))
{
}

CheckReport Commissioning::run()
{
    const Platform &p = m_platform;
    const Options &o = m_options;
    CheckReport report;
    // The serial check stays a named object, because the listen step asks it afterwards whether it
    // opened the port.
    SerialCheck serial({p.store, p.port, p.occupancy, o.ownPrograms, p.network, o.networkBound});
    report.add(QStringLiteral("serial"), QStringLiteral("Schnittstelle"), serial.run());
    // With listenSeconds at 0 there is no "listen" entry at all. A positive value adds one: the
    // listening result when the serial check opened the port, otherwise a problem without any
    // listening.
    if (o.listenSeconds > 0) {
        report.add(QStringLiteral("listen"), QStringLiteral("Anwahl"),
            serial.opened() ? ListenCheck(p.port, o.listenSeconds).run()
                            : Finding::problem(QStringLiteral("nicht gehört: die Schnittstelle "
                                                              "ist nicht frei oder öffnet nicht"),
                                QStringLiteral("erst die Schnittstelle in Ordnung bringen; hat "
                                               "der laufende Dienst sie, ihn dafür anhalten "
                                               "(systemctl stop telvarin)")));
    }
    report.add(QStringLiteral("profile"), QStringLiteral("Profil"), ProfileCheck(o.App_Pfad).run());
    // With the default capiTick of 1000 ms, CapiCheck gives an unanswering controller about 10 s.
    report.add(QStringLiteral("capi"), QStringLiteral("CAPI (Leitung 1)"),
        CapiCheck(p.capi, o.capiTick).run());
    // diallerLimit bounds the dialler check, 15000 ms by default.
    report.add(QStringLiteral("dialler"), QStringLiteral("l2 (Leitung 2)"),
        DiallerCheck(o.App_Pfad, p.runner, o.diallerLimit).run());
    report.add(QStringLiteral("files"), QStringLiteral("Dateien"),
        FilesCheck(o.App_Pfad, o.storeFile).run());
    report.add(QStringLiteral("restart"), QStringLiteral("Neustart"),
        RestartCheck(p.store, p.system).run());
    report.add(QStringLiteral("statusPage"), QStringLiteral("Statusseite"),
        StatusPageCheck(p.store, p.occupancy, o.ownPrograms).run());
    // The clock check runs last, so its entry ends both the text and the JSON list.
    report.add(QStringLiteral("clock"), QStringLiteral("Uhr"), ClockCheck(p.system).run());
    return report;
}
