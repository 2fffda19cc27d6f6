/*
 * Builds a complete, working installation with Installation and applies each data row's Breakage
 * to it. It then runs Commissioning through check() and finds each result in the CheckReport by
 * its check id. lineOf and othersFailing turn entries into text that can be compared, with the
 * temporary directory written as {dir}. Besides the report's lines, the tests inspect the fakes
 * afterwards: the port opened and closed with nothing sent, the CAPI registration released and l2
 * run once outside the program directory. Separate tests cover listening on the port, the report
 * as JSON and the escaping of control characters within one line.
 */
#include "commissioning/Commissioning.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "fakes/FakeCapiLibrary.h"
#include "fakes/FakeNetworkReach.h"
#include "fakes/FakeOccupancy.h"
#include "fakes/FakeProgramRunner.h"
#include "fakes/FakeSerialPort.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeSystemQueries.h"
#include "intake/RecordProfile.h"
#include "support/TestMain.h"
#include "support/TextFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

// The installer's report: a healthy installation passes every check; each broken installation
// of the table fails its own check with its own line, and only that one. The installation is a
// temporary program directory with its files, and fakes of the port, CAPI, the processes, the
// system's services and l2's run.

namespace {

using namespace std::chrono_literals;

// A complete, working installation.
struct Installation
{
    // Gives every check what it needs to pass. That means settings naming anlage.prf, a profile
    // with record length 40, an executable l2 script, an empty file as the serial device, the
    // store file, and the serial settings in the store with Com1 pointing at that device file. It
    // also sets the runner to answer l2's --options run with a 200 OK line from the SIP server.
    Installation()
    {
        Settings settings;
        settings.aktives_Profil = QStringLiteral("anlage.prf");
        // Mode 0600 matters: the files check fails this file at 0644 because it holds secrets.
        write(QStringLiteral("Telvarin.ini"), SettingsFile::serialize(settings), 0600);
        RecordProfile profile;
        profile.Erkennungszeichen = QStringLiteral("ESPA");
        profile.Datensatz_Laenge = 40;
        ProfileFile::save(path(QStringLiteral("anlage.prf")), profile);
        write(QStringLiteral("l2"), "#!/bin/sh\n", 0755);
        // The serial check reports this path as COM1. The "device missing" row points Com1 at a
        // name that does not exist.
        write(QStringLiteral("ttyNURSE"), {}, 0600);
        QDir().mkpath(path(QStringLiteral("config/Telvarin")));
        write(QStringLiteral("config/Telvarin/Telvarin.conf"), "[SIP]\n", 0600);
        store.setValue(QStringLiteral("Einstellungen"), QStringLiteral("Einstellungen"),
            QStringLiteral("9600,E,7,1"));
        store.setValue(
            QStringLiteral("Einstellungen"), QStringLiteral("COM-Anschluß"), QStringLiteral("1"));
        store.setValue(
            QStringLiteral("Einstellungen"), QStringLiteral("Handshaking"), QStringLiteral("0"));
        store.setValue(QStringLiteral("Schnittstellen"), QStringLiteral("Com1"),
            path(QStringLiteral("ttyNURSE")));
        // The default run exits with status 0 and the server's answer as output. The dialler rows
        // replace the whole result or only one field of it.
        runner.result = {ProgramRunner::Result::End::Exited, 0,
            QStringLiteral("OPTIONS sip:10.20.0.5:5060: 200 OK\n"), {}};
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    // QVERIFY and QCOMPARE here only return from this helper on failure, so the caller runs on.
    // The test is still marked as failed.
    void write(const QString &name, const QByteArray &content, int mode) const
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), content.size());
        file.close();
        // Set after writing, because the files and dialler checks read the mode: 0644 on l2 makes
        // it "nicht ausführbar".
        QVERIFY(setFileMode(path(name), mode));
    }
    void storeValue(const char *section, const char *key, const QString &value)
    {
        store.setValue(QLatin1String(section), QLatin1String(key), value);
    }

    // With listenSeconds 0 the report has no listen entry, which is why the healthy report and the
    // JSON hold eight checks. ownPrograms names the processes counted as the running program
    // itself, so a holder named telvarin passes where other holders fail.
    CheckReport check(int listenSeconds = 0)
    {
        Commissioning::Options options;
        options.App_Pfad = dir.path();
        options.storeFile = storeFile;
        options.ownPrograms = {QStringLiteral("telvarin")};
        options.listenSeconds = listenSeconds;
        options.capiTick = 0ms;
        // A new Commissioning is built over the seven fakes and run once, so every call to check()
        // is a fresh run over the current state.
        return Commissioning({store, port, capi, occupancy, system, runner, network}, options)
            .run();
    }

    // Declared before storeFile, whose initialiser calls path() and so needs dir to exist already.
    // Members are set up in declaration order.
    QTemporaryDir dir;
    // A breakage may move it before check() runs. The blocked row points it below a plain file.
    QString storeFile = path(QStringLiteral("config/Telvarin/Telvarin.conf"));
    FakeSettingsStore store;
    FakeSerialPort port;
    FakeCapiLibrary capi;
    FakeOccupancy occupancy;
    FakeSystemQueries system;
    FakeProgramRunner runner;
    FakeNetworkReach network;
};

using Breakage = std::function<void(Installation &)>;

// The report's line of the check, with the program directory written as {dir}.
QString lineOf(const CheckReport &report, const QString &id, const QString &dir)
{
    for (const CheckReport::Entry &entry : report.entries()) {
        if (entry.id == id)
            return CheckReport::line(entry).replace(dir, QStringLiteral("{dir}"));
    }
    return QStringLiteral("no check %1").arg(id);
}

// The checks other than this one that did not pass.
QStringList othersFailing(const CheckReport &report, const QString &id)
{
    QStringList failing;
    for (const CheckReport::Entry &entry : report.entries()) {
        if (entry.id != id && !entry.finding.passed)
            failing << CheckReport::line(entry);
    }
    return failing;
}

// The result has no output and carries the said text in its fourth field. The SIP rows show that
// text again in the report, in brackets and without its trailing newline.
ProgramRunner::Result l2Exits(int status, const char *said)
{
    return {ProgramRunner::Result::End::Exited, status, {}, QString::fromLatin1(said)};
}

} // namespace

// Needed so that QTest::addColumn and QFETCH can carry a std::function as a column of the data
// table.
Q_DECLARE_METATYPE(Breakage)

class TestCommissioning : public QObject
{
    Q_OBJECT
private slots:
    void healthyInstallationPasses();
    void brokenInstallationFailsItsLine_data();
    void brokenInstallationFailsItsLine();
    void listeningShowsWhatArrived_data();
    void listeningShowsWhatArrived();
    void reportAsJson();
    void oneLinePerCheck();
};

void TestCommissioning::healthyInstallationPasses()
{
    Installation installation;
    const CheckReport report = installation.check();
    // The eight checks appear in a fixed order: serial, profile, CAPI, l2, files, restart, status
    // page, clock. Each passing line has the form "Title: ok (details)".
    QCOMPARE(report.text().replace(installation.dir.path(), QStringLiteral("{dir}")),
        QStringLiteral("Schnittstelle: ok (COM1 = {dir}/ttyNURSE, \"9600,E,7,1\", Handshaking 0)\n"
                       "Profil: ok (anlage.prf, Datensatzlänge 40, Erkennung \"ESPA\")\n"
                       "CAPI (Leitung 1): ok (angemeldet als Anwendung 1 und wieder abgemeldet)\n"
                       "l2 (Leitung 2): ok (SIP-Server sip:10.20.0.5:5060 antwortet: 200 OK)\n"
                       "Dateien: ok ({dir}, {dir}/config/Telvarin/Telvarin.conf)\n"
                       "Neustart: ok (systemd-logind erlaubt ihn)\n"
                       "Statusseite: ok (127.0.0.1:8731 ist frei)\n"
                       "Uhr: ok (per NTP synchronisiert)\n"));
    QVERIFY(report.passed());
    // The port was opened and closed again, nothing sent; the registration was released; l2
    // was asked in a directory of its own.
    QCOMPARE(installation.port.events, QStringList({"open", "close"}));
    QCOMPARE(installation.capi.releases, QList<unsigned>({1}));
    QCOMPARE(installation.runner.runs.size(), 1);
    QCOMPARE(installation.runner.runs.first().program, installation.path(QStringLiteral("l2")));
    QCOMPARE(installation.runner.runs.first().arguments, QStringList({"--options"}));
    QVERIFY(installation.runner.runs.first().workingDirectory != installation.dir.path());
}

void TestCommissioning::brokenInstallationFailsItsLine_data()
{
    QTest::addColumn<Breakage>("breakage");
    QTest::addColumn<QString>("check");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("line");

    // passes defaults to false, so only the rows whose check still passes give true. The expected
    // line is read as UTF-8 because of its umlauts and dashes.
    const auto row = [](const char *name, const Breakage &breakage, const char *check,
                         const char *line, bool passes = false) {
        QTest::newRow(name) << breakage << QString::fromLatin1(check) << passes
                            << QString::fromUtf8(line);
    };

    // The serial port.
    row(
        "stored settings refused", [](Installation &i) { i.port.failSettings = true; }, "serial",
        "Schnittstelle: gespeicherte Einstellung abgelehnt: Ungültige Einstellung – "
        "[Einstellungen] im Speicher berichtigen (etwa Einstellungen=9600,E,7,1 und "
        "Handshaking=0)");
    row(
        "stored handshaking no number",
        [](Installation &i) { i.storeValue("Einstellungen", "Handshaking", QStringLiteral("x")); },
        "serial",
        "Schnittstelle: gespeicherte Einstellung abgelehnt: Ungültiges Handshaking \"x\" – "
        "[Einstellungen] im Speicher berichtigen (etwa Einstellungen=9600,E,7,1 und "
        "Handshaking=0)");
    row(
        "device missing",
        [](Installation &i) {
            i.storeValue("Schnittstellen", "Com1", i.path(QStringLiteral("ttyGONE")));
        },
        "serial",
        "Schnittstelle: COM1 = {dir}/ttyGONE fehlt – Adapter einstecken, oder im Speicher unter "
        "[Schnittstellen] Com1= das richtige Gerät eintragen (beständig: /dev/serial/by-id/...)");
    // For a foreign holder the process id is shown together with its name. When the name cannot be
    // read, the parentheses are left out, as in the next row.
    row(
        "port held by another program",
        [](Installation &i) {
            i.occupancy.holder = ProcessHolder {812, QStringLiteral("minicom")};
        },
        "serial",
        "Schnittstelle: COM1 = {dir}/ttyNURSE belegt von PID 812 (minicom) – das andere Programm "
        "beenden: die Schnittstelle gehört Telvarin allein");
    row(
        "port held by a process that cannot be named",
        [](Installation &i) {
            i.occupancy.holder = ProcessHolder {812, {}};
        },
        "serial",
        "Schnittstelle: COM1 = {dir}/ttyNURSE belegt von PID 812 – das andere Programm beenden: "
        "die Schnittstelle gehört Telvarin allein");
    // A holder named in ownPrograms is reported as ok. The port is not opened in that case, as the
    // end of brokenInstallationFailsItsLine checks.
    row(
        "port held by the running Telvarin",
        [](Installation &i) {
            i.occupancy.holder = ProcessHolder {400, QStringLiteral("telvarin")};
        },
        "serial",
        "Schnittstelle: ok (COM1 = {dir}/ttyNURSE in Betrieb bei Telvarin, PID 400 (telvarin), "
        "nicht geöffnet)",
        true);
    row(
        "stored address unreadable",
        [](Installation &i) {
            i.storeValue("Schnittstellen", "Com1", QStringLiteral("tcp://nurse-gw"));
        },
        "serial",
        "Schnittstelle: Ungültige Netzwerkadresse \"tcp://nurse-gw\": Port fehlt – im Speicher "
        "unter [Schnittstellen] Com1= ein Gerät, tcp://Host:Port oder rfc2217://Host:Port "
        "eintragen");
    row(
        "port does not open", [](Installation &i) { i.port.failOpen = true; }, "serial",
        "Schnittstelle: Port fehlt – Rechte prüfen (der Benutzer braucht die Gruppe dialout) und "
        "ob ein anderes Programm das Gerät offen hat");

    // The profile.
    row(
        "no Telvarin.ini",
        [](Installation &i) { QFile::remove(i.path(QStringLiteral("Telvarin.ini"))); }, "profile",
        "Profil: Telvarin.ini fehlt in {dir} – die Einstellungen dort anlegen (Vorlage: "
        "/usr/share/doc/telvarin/examples/Telvarin.ini)");
    row(
        "Telvarin.ini names no profile",
        [](Installation &i) {
            i.write(QStringLiteral("Telvarin.ini"), SettingsFile::serialize(Settings()), 0600);
        },
        "profile",
        "Profil: Telvarin.ini nennt kein Profil – ein Profil lernen (Profile, Geb.Profile lernen) "
        "oder in den Einstellungen wählen");
    row(
        "profile missing",
        [](Installation &i) { QFile::remove(i.path(QStringLiteral("anlage.prf"))); }, "profile",
        "Profil: Profil anlage.prf fehlt in {dir} – das Profil dorthin kopieren oder in den "
        "Einstellungen ein vorhandenes wählen");
    // A three-field line written over the profile leaves a file that exists but cannot be read in
    // full.
    row(
        "profile cut short",
        [](Installation &i) { i.write(QStringLiteral("anlage.prf"), "1,2,3\r\n", 0644); },
        "profile",
        "Profil: Profil anlage.prf ist nicht vollständig lesbar – das Profil neu lernen oder "
        "ersetzen");

    // Line 1's CAPI controller.
    row(
        "no CAPI configuration",
        [](Installation &i) {
            i.capi.missing =
                QStringList {QStringLiteral("~/.capi20rc"), QStringLiteral("/etc/capi20.conf")};
        },
        "capi",
        "CAPI (Leitung 1): kein Controller eingerichtet, es fehlt jedes von: ~/.capi20rc, "
        "/etc/capi20.conf – den Controller in /etc/capi20.conf oder ~/.capi20rc des Benutzers "
        "eintragen, etwa: REMOTE fritzbox 192.168.178.1 5031");
    row(
        "controller refuses the registration",
        [](Installation &i) { i.capi.registerResult = FakeCapiLibrary::kNotInstalled; }, "capi",
        "CAPI (Leitung 1): Anmeldung fehlgeschlagen: CAPI not installed – Controller einschalten "
        "und erreichbar machen, Adresse und Port in der CAPI-Konfiguration prüfen");
    // Leaving 100 registrations pending produces the line about no answer within 5 s, and not a
    // refusal with a CAPI error text.
    row(
        "controller does not answer", [](Installation &i) { i.capi.pendingRegistrations = 100; },
        "capi",
        "CAPI (Leitung 1): Anmeldung fehlgeschlagen: keine Antwort in 5 s – Controller "
        "einschalten und erreichbar machen, Adresse und Port in der CAPI-Konfiguration prüfen");

    // Line 2's dialler.
    row(
        "l2 missing", [](Installation &i) { QFile::remove(i.path(QStringLiteral("l2"))); },
        "dialler",
        "l2 (Leitung 2): l2 fehlt in {dir} – den SIP-Wähler verlinken: ln -sf "
        "/usr/lib/telvarin/l2 {dir}/l2");
    row(
        "l2 not executable",
        [](Installation &i) { QVERIFY(setFileMode(i.path(QStringLiteral("l2")), 0644)); },
        "dialler",
        "l2 (Leitung 2): {dir}/l2 ist nicht ausführbar – chmod 755 {dir}/l2, oder den "
        "SIP-Wähler verlinken: ln -sf /usr/lib/telvarin/l2 {dir}/l2");
    // A default end with status -1 stands for a program that did not start. The result's error
    // text follows "startet nicht:".
    row(
        "l2 does not start",
        [](Installation &i) {
            i.runner.result = {{}, -1, {}, QStringLiteral("Exec format error")};
        },
        "dialler",
        "l2 (Leitung 2): l2 startet nicht: Exec format error – den SIP-Wähler verlinken: ln -sf "
        "/usr/lib/telvarin/l2 {dir}/l2");
    // Only the end is changed, so the output still holds the OK line. The check fails all the
    // same, on the 15 s limit.
    row(
        "l2 hangs",
        [](Installation &i) { i.runner.result.end = ProgramRunner::Result::End::TooLong; },
        "dialler",
        "l2 (Leitung 2): l2 --options endet nicht in 15 s – prüfen, ob l2 Telvarins SIP-Wähler "
        "ist, sonst ihn verlinken: ln -sf /usr/lib/telvarin/l2 {dir}/l2");
    // Exit statuses 2, 4 and 5 lead to three different causes and pieces of advice. The row at the
    // end of this group shows that status 0 with no output means l2 does not understand --options.
    row(
        "SIP settings unusable",
        [](Installation &i) {
            i.runner.result = l2Exits(2, "l2: no SIP server: set Server in section [SIP]\n");
        },
        "dialler",
        "l2 (Leitung 2): SIP-Einstellungen nicht brauchbar (l2: no SIP server: set Server in "
        "section [SIP]) – den Abschnitt [SIP] im Speicher berichtigen");
    row(
        "SIP server silent",
        [](Installation &i) {
            i.runner.result = l2Exits(4, "l2: no answer from 10.20.0.5:5060 within 5 s\n");
        },
        "dialler",
        "l2 (Leitung 2): der SIP-Server antwortet nicht (l2: no answer from 10.20.0.5:5060 "
        "within 5 s) – Server, Port und Transport unter [SIP] prüfen, und Netz und Firewall zum "
        "SIP-Server");
    row(
        "SIP server name unknown",
        [](Installation &i) {
            i.runner.result =
                l2Exits(5, "l2: the SIP server's name dect.invalid does not resolve\n");
        },
        "dialler",
        "l2 (Leitung 2): der Name des SIP-Servers löst sich nicht auf (l2: the SIP server's name "
        "dect.invalid does not resolve) – den Namen in DNS oder /etc/hosts eintragen, oder unter "
        "[SIP] Server= die Adresse schreiben");
    // The phrase comes from the SIP server: it cannot steer the installer's terminal.
    row(
        "SIP server's phrase with control characters",
        [](Installation &i) {
            // The escape byte is shown as the text <ESC>, and the check still passes with the rest
            // of the phrase unchanged.
            i.runner.result.output = QStringLiteral("OPTIONS sip:10.20.0.5:5060: 200 O\x1b[2JK\n");
        },
        "dialler", "l2 (Leitung 2): ok (SIP-Server sip:10.20.0.5:5060 antwortet: 200 O<ESC>[2JK)",
        true);
    row(
        "l2 is another dialler", [](Installation &i) { i.runner.result = l2Exits(0, ""); },
        "dialler",
        "l2 (Leitung 2): l2 beantwortet --options nicht (Status 0) – l2 ist wohl nicht Telvarins "
        "SIP-Wähler; ihn verlinken: ln -sf /usr/lib/telvarin/l2 {dir}/l2");

    // The files.
    row(
        "Telvarin.ini readable by others",
        [](Installation &i) { QVERIFY(setFileMode(i.path(QStringLiteral("Telvarin.ini")), 0644)); },
        "files",
        "Dateien: {dir}/Telvarin.ini hat Modus 0644, hält aber Geheimnisse – chmod 600 "
        "{dir}/Telvarin.ini");
    // Any read right for the group fails as well, not only for others: 0640 is reported just like
    // 0644.
    row(
        "store readable by the group",
        [](Installation &i) { QVERIFY(setFileMode(i.storeFile, 0640)); }, "files",
        "Dateien: {dir}/config/Telvarin/Telvarin.conf hat Modus 0640, hält aber Geheimnisse – "
        "chmod 600 {dir}/config/Telvarin/Telvarin.conf");
    // A file where the store's directory must be: not even root can make the store.
    row(
        "store's place blocked by a file",
        [](Installation &i) {
            // The report names blocked, the plain file that stands where a directory is needed,
            // and not the store file below it.
            i.write(QStringLiteral("blocked"), {}, 0600);
            i.storeFile = i.path(QStringLiteral("blocked/Telvarin/Telvarin.conf"));
        },
        "files",
        "Dateien: {dir}/blocked ist nicht beschreibbar – dem Benutzer von Telvarin Schreibrecht "
        "auf {dir}/blocked geben (etwa chown telvarin:telvarin {dir}/blocked)");

    // The restart.
    row(
        "logind asks for a password",
        [](Installation &i) {
            i.system.reboot = {QStringLiteral("challenge"), {}};
        },
        "restart",
        "Neustart: systemd-logind verlangt dafür ein Passwort (CanReboot \"challenge\") – die "
        "polkit-Regel /usr/share/polkit-1/rules.d/50-telvarin.rules muss diesem Benutzer "
        "org.freedesktop.login1.reboot erlauben; als Benutzer des Dienstes prüfen");
    row(
        "logind refuses",
        [](Installation &i) {
            i.system.reboot = {QStringLiteral("no"), {}};
        },
        "restart",
        "Neustart: systemd-logind lässt ihn nicht zu (CanReboot \"no\") – die polkit-Regel "
        "/usr/share/polkit-1/rules.d/50-telvarin.rules muss diesem Benutzer "
        "org.freedesktop.login1.reboot erlauben; als Benutzer des Dienstes prüfen");
    row(
        "no logind",
        [](Installation &i) {
            i.system.reboot = {std::nullopt,
                QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown: no login1")};
        },
        "restart",
        "Neustart: systemd-logind nicht erreichbar: org.freedesktop.DBus.Error.ServiceUnknown: "
        "no login1 – der Neustart braucht systemd-logind am Systembus (in einem Container fehlt "
        "er meist), oder unter [System] Neustartbefehl= einen eigenen Befehl");
    row(
        "site's restart command that cannot start",
        [](Installation &i) {
            i.storeValue("System", "Neustartbefehl", QStringLiteral("/nonexistent/reboot now"));
        },
        "restart",
        "Neustart: der Neustartbefehl \"/nonexistent/reboot now\" nennt kein ausführbares "
        "Programm – [System] Neustartbefehl= im Speicher berichtigen oder leeren (dann startet "
        "systemd-logind neu)");
    // Here logind's answer is set to an error that would fail the check. The row passes, which
    // shows that with a site command logind is not asked and the command is not run. Only the
    // program part before the space is checked.
    row(
        "site's restart command, logind not asked",
        [](Installation &i) {
            i.write(QStringLiteral("reboot.sh"), "#!/bin/sh\n", 0700);
            i.storeValue("System", "Neustartbefehl", i.path(QStringLiteral("reboot.sh")) + " now");
            i.system.reboot = {std::nullopt, QStringLiteral("not to be asked")};
        },
        "restart", "Neustart: ok (eigener Befehl {dir}/reboot.sh, nicht ausgeführt)", true);

    // The status page.
    row(
        "status page's port setting refused",
        [](Installation &i) { i.storeValue("Status", "Port", QStringLiteral("99999")); },
        "statusPage",
        "Statusseite: Statusseite aus: Status/Port \"99999\" ist keine Portnummer von 1 bis 65535 "
        "– den Abschnitt [Status] im Speicher berichtigen");
    // An empty Port switches the status page off, and that counts as a pass.
    row(
        "status page switched off",
        [](Installation &i) { i.storeValue("Status", "Port", QString()); }, "statusPage",
        "Statusseite: ok (abgeschaltet)", true);
    row(
        "status page's port taken",
        [](Installation &i) {
            i.occupancy.listening = {false, ProcessHolder {900, QStringLiteral("nginx")}, {}};
        },
        "statusPage",
        "Statusseite: 127.0.0.1:8731 belegt von PID 900 (nginx) – das andere Programm beenden "
        "oder unter [Status] einen anderen Port wählen");
    row(
        "status page's port taken by a process that cannot be seen",
        [](Installation &i) {
            i.occupancy.listening = {false, std::nullopt, {}};
        },
        "statusPage",
        "Statusseite: 127.0.0.1:8731 belegt von einem Programm, das nicht zu erkennen ist – als "
        "Benutzer des Dienstes oder als root prüfen; sonst das andere Programm beenden oder "
        "unter [Status] einen anderen Port wählen");
    row(
        "status page's port held by the running Telvarin",
        [](Installation &i) {
            i.occupancy.listening = {false, ProcessHolder {400, QStringLiteral("telvarin")}, {}};
        },
        "statusPage",
        "Statusseite: ok (127.0.0.1:8731 gehört dem laufenden Telvarin, PID 400 (telvarin))", true);
    // An IPv6 address is written in brackets before the port. The error text from the failed bind
    // follows it unchanged.
    row(
        "status page's address not of this machine",
        [](Installation &i) {
            i.storeValue("Status", "Adresse", QStringLiteral("::1"));
            i.occupancy.listening = {
                false, std::nullopt, QStringLiteral("Cannot assign requested address")};
        },
        "statusPage",
        "Statusseite: [::1]:8731: Cannot assign requested address – unter [Status] eine Adresse "
        "dieses Rechners und einen Port ab 1024 eintragen");

    // The clock.
    row(
        "clock not synchronised",
        [](Installation &i) {
            // A clock that is not synchronised and an unreachable timedated are two different
            // failures: the first is false with no error, the second has no value and carries the
            // bus error.
            i.system.clock = {false, {}};
        },
        "clock",
        "Uhr: die Systemuhr ist nicht synchronisiert – NTP einschalten (timedatectl set-ntp true) "
        "und einen erreichbaren Zeitserver eintragen (/etc/systemd/timesyncd.conf)");
    row(
        "no timedated",
        [](Installation &i) {
            i.system.clock = {std::nullopt, QStringLiteral("org.freedesktop.DBus.Error.NoServer")};
        },
        "clock",
        "Uhr: systemd-timedated nicht erreichbar: org.freedesktop.DBus.Error.NoServer – auf dem "
        "Rechner selbst prüfen (timedatectl); in einem Container fehlt timedated meist, dann die "
        "Uhr des Wirts prüfen");
}

void TestCommissioning::brokenInstallationFailsItsLine()
{
    QFETCH(Breakage, breakage);
    QFETCH(QString, check);
    QFETCH(bool, passes);
    QFETCH(QString, line);

    // The installation is built fresh for each row, so no breakage carries over to the next.
    Installation installation;
    breakage(installation);
    const CheckReport report = installation.check();
    QCOMPARE(lineOf(report, check, installation.dir.path()), line);
    // Each breakage must fail only its own check. A breakage that also breaks another check makes
    // this list non-empty.
    QCOMPARE(othersFailing(report, check), QStringList());
    QCOMPARE(report.passed(), passes);
    // A port that another process holds is never opened.
    if (installation.occupancy.holder)
        QCOMPARE(installation.port.openAttempts, 0);
    // Nothing is ever sent on the port.
    QCOMPARE(installation.port.sent, QByteArray());
}

void TestCommissioning::listeningShowsWhatArrived_data()
{
    QTest::addColumn<Breakage>("breakage");
    QTest::addColumn<QByteArray>("arriving"); // delivered once the port listens
    QTest::addColumn<QString>("line");

    // Rows with nothing broken, whose only difference is the bytes that arrive.
    const Breakage none = [](Installation &) {};
    // The bytes appear in the line with their control characters named in angle brackets. Noise
    // before the selection is shown too and does not fail the check.
    QTest::newRow("selection") << none
                               << QByteArray("\x04"
                                             "1\x05"
                                             "2\x05")
                               << QStringLiteral(
                                      "Anwahl: ok (Anwahl empfangen: <EOT>1<ENQ>2<ENQ>)");
    QTest::newRow("selection after noise")
        << none
        << QByteArray("\x02garbage\x03\x04"
                      "1\x05"
                      "2")
        << QStringLiteral("Anwahl: ok (Anwahl empfangen: <STX>garbage<ETX><EOT>1<ENQ>2)");
    // Bytes without a selection fail the check, but the line still shows what arrived so the line
    // settings can be compared.
    QTest::newRow("noise only")
        << none << QByteArray("\xe4\x31\x05")
        << QString::fromUtf8("Anwahl: in 1 s keine Anwahl, empfangen: ä1<ENQ> – Geschwindigkeit, "
                             "Parität und Datenbits unter [Einstellungen] an die Rufanlage "
                             "anpassen");
    QTest::newRow("nothing") << none << QByteArray()
                             << QString::fromUtf8("Anwahl: in 1 s nichts empfangen – Kabel und "
                                                  "Gerät prüfen und an der Rufanlage einen Ruf "
                                                  "auslösen");
    // The port is held, so listening does not open it and the bytes are never delivered.
    QTest::newRow("port held by the running Telvarin")
        << Breakage([](Installation &i) {
               i.occupancy.holder = ProcessHolder {400, QStringLiteral("telvarin")};
           })
        << QByteArray("\x04"
                      "1\x05"
                      "2\x05")
        << QString::fromUtf8("Anwahl: nicht gehört: die Schnittstelle ist nicht frei oder öffnet "
                             "nicht – erst die Schnittstelle in Ordnung bringen; hat der laufende "
                             "Dienst sie, ihn dafür anhalten (systemctl stop telvarin)");
}

void TestCommissioning::listeningShowsWhatArrived()
{
    QFETCH(Breakage, breakage);
    QFETCH(QByteArray, arriving);
    QFETCH(QString, line);

    Installation installation;
    breakage(installation);
    FakeSerialPort &port = installation.port;
    // The bytes arrive while the port listens: after the port check's own open and close.
    QTimer::singleShot(0, &port, [&port, arriving] {
        if (!arriving.isEmpty() && port.portOpen())
            port.deliver(arriving);
    });
    // Listens for one second, which is the "in 1 s" of the expected lines.
    const CheckReport report = installation.check(1);
    QCOMPARE(lineOf(report, QStringLiteral("listen"), installation.dir.path()), line);
    // The selection is never acknowledged, and the port is closed again.
    QCOMPARE(port.sent, QByteArray());
    QVERIFY(!port.portOpen());
}

void TestCommissioning::reportAsJson()
{
    Installation installation;
    installation.system.clock = {false, {}};
    // One failing check is enough to make the top-level ok false.
    const QJsonObject report = QJsonDocument::fromJson(installation.check().json()).object();
    QCOMPARE(report.value(QStringLiteral("ok")), QJsonValue(false));
    const QJsonArray checks = report.value(QStringLiteral("checks")).toArray();
    QCOMPARE(checks.size(), 8);
    // In the JSON the text carries the real path and no "ok (...)" wrapper, and a passing check
    // has empty advice.
    QCOMPARE(checks.first().toObject(),
        QJsonObject({{"check", "serial"}, {"title", "Schnittstelle"}, {"ok", true},
            {"text", QStringLiteral("COM1 = %1, \"9600,E,7,1\", Handshaking 0")
                         .arg(installation.path(QStringLiteral("ttyNURSE")))},
            {"advice", ""}}));
    // The clock check comes last. Its text and advice are kept apart in the JSON, while the text
    // report joins them with a dash.
    QCOMPARE(checks.last().toObject(),
        QJsonObject({{"check", "clock"}, {"title", "Uhr"}, {"ok", false},
            {"text", "die Systemuhr ist nicht synchronisiert"},
            {"advice",
                "NTP einschalten (timedatectl set-ntp true) und einen erreichbaren Zeitserver "
                "eintragen (/etc/systemd/timesyncd.conf)"}}));
}

// A device name or an answer with control characters (a line break among them) stays on its
// check's line, the characters named.
void TestCommissioning::oneLinePerCheck()
{
    // The report is built directly with add, without running Commissioning, so only the formatting
    // is tested.
    CheckReport report;
    report.add(QStringLiteral("serial"), QStringLiteral("Schnittstelle"),
        Finding::problem(
            QStringLiteral("COM1 = /dev/tty\nS0 fehlt"), QStringLiteral("Gerät\rprüfen")));
    report.add(
        QStringLiteral("clock"), QStringLiteral("Uhr"), Finding::ok(QStringLiteral("\x1b[2J")));
    // A problem line joins text and advice with " – ", and a passing line wraps its text in "ok
    // (...)". LF, CR and ESC each appear by name, so every check stays on one line.
    QCOMPARE(report.text(),
        QStringLiteral("Schnittstelle: COM1 = /dev/tty<LF>S0 fehlt – Gerät<CR>prüfen\n"
                       "Uhr: ok (<ESC>[2J)\n"));
}

TELVARIN_TEST_MAIN(TestCommissioning)
#include "tst_commissioning.moc"
