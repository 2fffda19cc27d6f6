/*
 * Checks PortProperties, which turns the port's current settings into list indexes for a dialog,
 * applies a chosen Choice to the port, and offers the devices for a port number.
 * LoadPropertySettings reads the settings text, port number and handshaking into indexes of the
 * static option lists. cmdOK_Click writes those indexes back as a settings text and handshaking,
 * closes and reopens the port when the number or device changes, and writes the result to the
 * store only when every step succeeds. devicesFor builds the paths, labels, selection and note for
 * one port number from the fake device list and the device stored for it.
 */
#include "support/PortPropertiesRig.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Section that holds the applied settings. The same word is also a key inside it, holding the
// settings text, as stored("Einstellungen") shows.
const QString kSection = QStringLiteral("Einstellungen");

struct Fixture : PortPropertiesRig
{
    QString stored(const char *key) const { return store.value(kSection, QString::fromUtf8(key)); }
    // Devices are stored per port number in section "Schnittstellen" under "Com<n>", e.g. number 3
    // reads key "Com3".
    QString storedDevice(int number) const
    {
        return store.value(QStringLiteral("Schnittstellen"), QStringLiteral("Com%1").arg(number));
    }
};

// 19200 baud, even parity, 7 data bits, 1 stop bit, RTS/CTS, on the given port.
PortProperties::Choice choiceOn(int port)
{
    PortProperties::Choice choice;
    // Choice.port is a zero-based index into ports(), so port 1 gives 0. Parity index 0 is "Even",
    // stop-bit index 0 is "1" and flow 2 is "RTS", so the applied settings read "19200,E,7,1" with
    // handshaking 2.
    choice.port = port - 1;
    choice.speed = static_cast<int>(PortProperties::speeds().indexOf(QStringLiteral("19200")));
    choice.parity = 0;
    choice.dataBits = static_cast<int>(PortProperties::dataBits().indexOf(QStringLiteral("7")));
    choice.stopBits = 0;
    choice.flow = 2;
    return choice;
}

} // namespace

class TestPortProperties : public QObject
{
    Q_OBJECT
private slots:
    void lists();
    void currentValues_data();
    void currentValues();
    void okOnSamePortLeavesPortAlone();
    void okWithNewPort_data();
    void okWithNewPort();
    void refusedSettingsAreShownAndNotStored_data();
    void refusedSettingsAreShownAndNotStored();
    void devicesOffered();
    void stableNameOffered_data();
    void stableNameOffered();
    void newDeviceReopensPortAndIsStored();
    void newDeviceThatFailsIsNotStored();
    void storedAddressOffered_data();
    void storedAddressOffered();
};

void TestPortProperties::lists()
{
    // A Choice carries indexes into these lists, and choiceOn uses fixed indexes for parity, stop
    // bits and flow. Reordering those lists changes what every such index selects.
    QCOMPARE(PortProperties::ports().size(), 16);
    QCOMPARE(PortProperties::ports().first(), QStringLiteral("Com1"));
    QCOMPARE(PortProperties::ports().last(), QStringLiteral("Com16"));
    QCOMPARE(PortProperties::speeds().size(), 16);
    QCOMPARE(PortProperties::speeds().first(), QStringLiteral("110"));
    QCOMPARE(PortProperties::speeds().last(), QStringLiteral("256000"));
    QCOMPARE(PortProperties::dataBits(), QStringList({"4", "5", "6", "7", "8"}));
    QCOMPARE(PortProperties::parities(), QStringList({"Even", "Odd", "None", "Mark", "Space"}));
    QCOMPARE(PortProperties::stopBits(), QStringList({"1", "1.5", "2"}));
    QCOMPARE(PortProperties::flows(), QStringList({"Kein", "Xon/Xoff", "RTS", "Xon/RTS"}));
}

void TestPortProperties::currentValues_data()
{
    // Each row gives the port's settings text, port number and handshaking, then the entries
    // LoadPropertySettings should select. An expected empty text means the index lies outside its
    // list, since QStringList::value returns an empty string there.
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("commPort");
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<int>("portIndex");
    QTest::newRow("9600,n,8,1 on Com1") << "9600,n,8,1" << 1 << 0 << "9600"
                                        << "None"
                                        << "8"
                                        << "1" << 0;
    QTest::newRow("stop bits 1.5") << "19200,e,7,1.5" << 2 << 1 << "19200"
                                   << "Even"
                                   << "7"
                                   << "1.5" << 1;
    // The parity letter is read regardless of case, and Com16 is the last port index, 15.
    QTest::newRow("upper-case parity as the dialog writes it") << "9600,O,8,2" << 16 << 3 << "9600"
                                                               << "Odd"
                                                               << "8"
                                                               << "2" << 15;
    QTest::newRow("mark and space") << "56000,m,5,1" << 3 << 2 << "56000"
                                    << "Mark"
                                    << "5"
                                    << "1" << 2;
    // An unknown parity letter or an unlisted speed leaves only that field outside its list; the
    // other fields are still read.
    QTest::newRow("unknown parity selects none") << "9600,x,8,1" << 1 << 0 << "9600"
                                                 << ""
                                                 << "8"
                                                 << "1" << 0;
    QTest::newRow("speed not in the list") << "12345,s,6,1" << 1 << 0 << ""
                                           << "Space"
                                           << "6"
                                           << "1" << 0;
    // Port numbers beyond 16 give index -1.
    QTest::newRow("port number beyond 16") << "9600,n,8,1" << 17 << 0 << "9600"
                                           << "None"
                                           << "8"
                                           << "1" << -1;
    // For "1" no speed matches, yet stop bits still show "1". For the empty text even stop bits
    // fall outside the list.
    QTest::newRow("text too short") << "1" << 1 << 0 << ""
                                    << ""
                                    << ""
                                    << "1" << 0;
    QTest::newRow("empty text") << "" << 1 << 0 << ""
                                << ""
                                << ""
                                << "" << 0;
}

void TestPortProperties::currentValues()
{
    QFETCH(QString, settings);
    QFETCH(int, commPort);
    QFETCH(int, handshaking);
    Fixture f;
    f.port.setSettings(settings);
    f.port.setCommPort(commPort);
    f.port.setHandshaking(handshaking);
    const PortProperties::Choice shown = f.properties.LoadPropertySettings();
    QTEST(PortProperties::speeds().value(shown.speed), "speed");
    QTEST(PortProperties::parities().value(shown.parity), "parity");
    QTEST(PortProperties::dataBits().value(shown.dataBits), "dataBits");
    QTEST(PortProperties::stopBits().value(shown.stopBits), "stopBits");
    QTEST(shown.port, "portIndex");
    // Handshaking passes straight through as the flow index.
    QCOMPARE(shown.flow, handshaking);
}

void TestPortProperties::okOnSamePortLeavesPortAlone()
{
    Fixture f;
    // Echo is preset to "True" so the test can show the click writing "False".
    f.store.setValue(kSection, QStringLiteral("Echo"), QStringLiteral("True"));
    f.port.setPortOpen(true);
    // Opening the port logged an event; clearing the log leaves only what the click does.
    f.port.events.clear();
    QSignalSpy portState(&f.properties, &PortProperties::portStateChanged);
    QSignalSpy stored(&f.properties, &PortProperties::settingsStored);
    QVERIFY(f.properties.cmdOK_Click(choiceOn(1)));
    // Same port number and no new device: no close or open and no portStateChanged. The settings,
    // handshaking and store are still updated, with one settingsStored.
    QCOMPARE(f.port.events, QStringList());
    QCOMPARE(portState.size(), 0);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(f.port.settings(), QStringLiteral("19200,E,7,1"));
    QCOMPARE(f.port.handshaking(), 2);
    QCOMPARE(f.stored("Einstellungen"), QStringLiteral("19200,E,7,1"));
    // The port number is stored one-based, as text.
    QCOMPARE(f.stored("COM-Anschluß"), QStringLiteral("1"));
    QCOMPARE(f.stored("Handshaking"), QStringLiteral("2"));
    QCOMPARE(f.stored("Echo"), QStringLiteral("False"));
    QVERIFY(f.prompts.messages.isEmpty());
}

void TestPortProperties::okWithNewPort_data()
{
    QTest::addColumn<bool>("wasOpen");
    QTest::addColumn<bool>("newPortBusy");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("commPort");
    QTest::addColumn<bool>("openAfter");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("storedPort");
    // A closed port only changes its number. An open port is closed and reopened on Com2. If Com2
    // is busy, the failed open leaves the port closed on Com1 and stores nothing.
    QTest::newRow("closed port: only the number changes")
        << false << false << true << 2 << false << QStringList() << "2";
    QTest::newRow("open port: closed and opened on the new number")
        << true << false << true << 2 << true << QStringList({"close", "open"}) << "2";
    QTest::newRow("open on Com1, Com2 busy: error, closed on Com1")
        << true << true << false << 1 << false << QStringList({"close"}) << "";
}

void TestPortProperties::okWithNewPort()
{
    QFETCH(bool, wasOpen);
    QFETCH(bool, newPortBusy);
    QFETCH(bool, accepted);
    Fixture f;
    if (newPortBusy)
        f.port.busyPorts << 2;
    f.port.setPortOpen(wasOpen);
    f.port.events.clear();
    QSignalSpy portState(&f.properties, &PortProperties::portStateChanged);
    QCOMPARE(f.properties.cmdOK_Click(choiceOn(2)), accepted);
    QTEST(f.port.commPort(), "commPort");
    QTEST(f.port.portOpen(), "openAfter");
    QTEST(f.port.events, "events");
    QTEST(f.stored("COM-Anschluß"), "storedPort");
    // portStateChanged fires once in every row, even when the port stays closed throughout.
    QCOMPARE(portState.size(), 1);
    QCOMPARE(f.prompts.messages, accepted ? QStringList() : QStringList {"Port fehlt"});
    if (!accepted) {
        QCOMPARE(f.prompts.icons.first(), OperatorPrompts::Icon::Exclamation);
        // After a failed switch the fake's starting settings text is still there, so the chosen
        // settings were not applied.
        QCOMPARE(f.port.settings(), QStringLiteral("9600,n,8,1"));
    }
}

void TestPortProperties::refusedSettingsAreShownAndNotStored_data()
{
    QTest::addColumn<bool>("settingsRefused");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("settingsAfter");
    QTest::newRow("settings text refused") << true << "Ungültige Einstellung"
                                           << "9600,n,8,1";
    // The settings text stays applied when the flow control then fails.
    QTest::newRow("flow control refused") << false << "Handshaking abgelehnt"
                                          << "19200,E,7,1";
}

void TestPortProperties::refusedSettingsAreShownAndNotStored()
{
    QFETCH(bool, settingsRefused);
    Fixture f;
    // failSettings makes the fake refuse the settings text itself. Otherwise the handshaking
    // property is refused after the settings text was accepted.
    f.port.failSettings = settingsRefused;
    if (!settingsRefused)
        f.port.refuse << QStringLiteral("Handshaking");
    QSignalSpy stored(&f.properties, &PortProperties::settingsStored);
    QVERIFY(!f.properties.cmdOK_Click(choiceOn(1)));
    QCOMPARE(stored.size(), 0);
    QTEST(f.prompts.messages.value(0), "message");
    QTEST(f.port.settings(), "settingsAfter");
    // Neither refusal writes to the store or emits settingsStored.
    QVERIFY(f.store.values.isEmpty());
}

void TestPortProperties::devicesOffered()
{
    Fixture f;
    // With no devices at all, port n is offered the path /dev/ttyS<n-1>, marked as missing and
    // explained by the note.
    PortProperties::DeviceChoice none = f.properties.devicesFor(1);
    QCOMPARE(none.paths, QStringList {"/dev/ttyS0"});
    QCOMPARE(none.labels, QStringList {"/dev/ttyS0 (nicht vorhanden)"});
    QCOMPARE(none.current, 0);
    QCOMPARE(none.note, QStringLiteral("Kein serielles Gerät vorhanden"));

    // Each entry is path, description and serial number. Labels add the description after an en
    // dash and the serial number in brackets, leaving out empty parts.
    f.devices.devices = {{"/dev/ttyS0", "", ""}, {"/dev/ttyUSB0", "FT232R USB UART", "A10K3"},
        {"/dev/ttyACM0", "", "77"}};
    PortProperties::DeviceChoice com1 = f.properties.devicesFor(1);
    QCOMPARE(com1.labels,
        QStringList({"/dev/ttyS0", "/dev/ttyUSB0 – FT232R USB UART (Seriennummer A10K3)",
            "/dev/ttyACM0 (Seriennummer 77)"}));
    QCOMPARE(com1.current, 0);
    QVERIFY(com1.note.isEmpty());

    // A device stored for Com2 is selected at its place in the list, here index 2.
    f.store.setValue(
        QStringLiteral("Schnittstellen"), QStringLiteral("Com2"), QStringLiteral("/dev/ttyACM0"));
    QCOMPARE(f.properties.devicesFor(2).current, 2);

    // Com3's path /dev/ttyS2 is not listed, so it is put first, selected and noted as missing.
    PortProperties::DeviceChoice com3 = f.properties.devicesFor(3);
    QCOMPARE(com3.paths.first(), QStringLiteral("/dev/ttyS2"));
    QCOMPARE(com3.current, 0);
    QCOMPARE(com3.note, QStringLiteral("Das Gerät /dev/ttyS2 ist nicht vorhanden"));
}

// A stored name that is a link (the stable names of /dev/serial/by-id) is offered as it is, with
// the device it leads to; only a name that leads nowhere is "nicht vorhanden".
void TestPortProperties::stableNameOffered_data()
{
    QTest::addColumn<bool>("deviceListed");
    QTest::addColumn<bool>("deviceExists");
    QTest::newRow("link to a listed device") << true << true;
    QTest::newRow("link to a device the list lacks") << false << true;
    QTest::newRow("link to a device that has gone") << false << false;
}

void TestPortProperties::stableNameOffered()
{
    QFETCH(bool, deviceListed);
    QFETCH(bool, deviceExists);
    QTemporaryDir dev;
    const QString device = dev.filePath(QStringLiteral("ttyUSB0"));
    const QString link = dev.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A10K3-if00-port0"));
    // The device file is made only when the row says it exists. The link is made either way, so in
    // the last row it points nowhere.
    if (deviceExists) {
        QFile file(device);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(device, link));
    Fixture f;
    if (deviceListed)
        f.devices.devices = {{device, "FT232R USB UART", "A10K3"}};
    f.store.setValue(QStringLiteral("Schnittstellen"), QStringLiteral("Com1"), link);

    const PortProperties::DeviceChoice com1 = f.properties.devicesFor(1);
    // The stored link itself is selected, not the device it resolves to.
    QCOMPARE(com1.paths.value(com1.current), link);
    const QString label = com1.labels.value(com1.current);
    QCOMPARE(label.contains(QStringLiteral("nicht vorhanden")), !deviceExists);
    QCOMPARE(com1.note.isEmpty(), deviceExists);
    // A working link is labelled with the link, an en dash and the device path.
    if (deviceExists)
        QCOMPARE(label, link + QStringLiteral(" – ") + device);

    // Chosen, the link is what the port uses and what the store keeps.
    PortProperties::Choice choice = choiceOn(1);
    choice.device = link;
    QVERIFY(f.properties.cmdOK_Click(choice));
    // The store keeps the link, not the resolved device.
    QCOMPARE(f.store.value(QStringLiteral("Schnittstellen"), QStringLiteral("Com1")), link);
}

void TestPortProperties::newDeviceReopensPortAndIsStored()
{
    Fixture f;
    f.port.setPortOpen(true);
    f.port.events.clear();
    PortProperties::Choice choice = choiceOn(1);
    choice.device = QStringLiteral("/dev/ttyUSB0");
    QVERIFY(f.properties.cmdOK_Click(choice));
    // A new device on the same port number closes and reopens the open port, and is then stored
    // under Com1.
    QCOMPARE(f.port.events, QStringList({"close", "open"}));
    QCOMPARE(f.storedDevice(1), QStringLiteral("/dev/ttyUSB0"));

    // The same device again: the port is left alone.
    f.port.events.clear();
    // The same choice now matches the stored device, so nothing happens to the port.
    QVERIFY(f.properties.cmdOK_Click(choice));
    QCOMPARE(f.port.events, QStringList());
}

void TestPortProperties::newDeviceThatFailsIsNotStored()
{
    Fixture f;
    f.store.setValue(
        QStringLiteral("Schnittstellen"), QStringLiteral("Com1"), QStringLiteral("/dev/ttyUSB0"));
    f.port.setPortOpen(true);
    // failOpen makes the reopen fail. The previous device stays stored, the port is left closed
    // and no settings are written.
    f.port.failOpen = true;
    PortProperties::Choice choice = choiceOn(1);
    choice.device = QStringLiteral("/dev/ttyUSB1");
    QVERIFY(!f.properties.cmdOK_Click(choice));
    QCOMPARE(f.storedDevice(1), QStringLiteral("/dev/ttyUSB0"));
    QVERIFY(!f.port.portOpen());
    QCOMPARE(f.prompts.messages, QStringList {"Port fehlt"});
    QVERIFY(f.stored("Einstellungen").isEmpty());
}

// A network address stored for the port number is offered as it stands, with no note, whatever
// devices exist; a stored text that cannot be read says why.
void TestPortProperties::storedAddressOffered_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("devicesExist");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("note");
    // An address lacking its port number is labelled "(ungültig)", and the note quotes the text
    // and gives the reason.
    QTest::newRow("tcp without devices") << "tcp://nurse-gw:4001" << false << "tcp://nurse-gw:4001"
                                         << "";
    QTest::newRow("rfc2217 beside devices")
        << "rfc2217://[fd00::7]:2217" << true << "rfc2217://[fd00::7]:2217"
        << "";
    QTest::newRow("invalid address") << "tcp://nurse-gw" << true << "tcp://nurse-gw (ungültig)"
                                     << "Ungültige Netzwerkadresse \"tcp://nurse-gw\": Port fehlt";
}

void TestPortProperties::storedAddressOffered()
{
    QFETCH(QString, stored);
    QFETCH(bool, devicesExist);
    Fixture f;
    // With devices present, the stored address comes first and the listed device after it. Without
    // them only the address is offered, with no missing-device placeholder.
    if (devicesExist)
        f.devices.devices = {{"/dev/ttyS0", "", ""}};
    f.store.setValue(QStringLiteral("Schnittstellen"), QStringLiteral("Com1"), stored);
    const PortProperties::DeviceChoice com1 = f.properties.devicesFor(1);
    QCOMPARE(com1.current, 0);
    QCOMPARE(com1.paths.first(), stored);
    QTEST(com1.labels.first(), "label");
    QTEST(com1.note, "note");
    QCOMPARE(com1.paths.size(), devicesExist ? 2 : 1);
}

TELVARIN_TEST_MAIN(TestPortProperties)
#include "tst_portproperties.moc"
