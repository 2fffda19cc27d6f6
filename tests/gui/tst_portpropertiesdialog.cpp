/*
 * Checks the port properties dialog by finding its child widgets by object name over a
 * PortPropertiesRig fixture, which supplies the properties object, a port, a settings store, a
 * device list and recorded operator prompts. Each test builds its own fixture. It sets up the
 * port, store or devices before constructing the dialog, because the dialog shows what it finds
 * when built. It then drives the combos, radio buttons and buttons and checks what reached the
 * port, the store and the prompts. Data-driven slots list each combo with its frame and entries,
 * and each network address with what is stored or which refusal appears.
 */
#include "gui/PortPropertiesDialog.h"
#include "support/PortPropertiesRig.h"
#include "support/TabOrder.h"
#include "support/TestMain.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

using Fixture = PortPropertiesRig;

// Returns null when no child of that type and name exists; callers that use the result without a
// QVERIFY rely on the dialog having the control.
template<typename T> T *child(const QWidget &dialog, const QString &name)
{
    return dialog.findChild<T *>(name);
}

// Collects every item text in index order, so a whole list compares in one QCOMPARE; an item
// without text, such as the separator in the device list, appears as an empty string.
QStringList entries(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// Only the direct parent counts: a control inside another widget within the group box, or under a
// parent that is not a QGroupBox, yields an empty string.
QString frameOf(const QWidget *control)
{
    auto *frame = qobject_cast<QGroupBox *>(control->parentWidget());
    return frame ? frame->title() : QString();
}

} // namespace

class TestPortPropertiesDialog : public QObject
{
    Q_OBJECT
private slots:
    void listsInTheirFrames_data();
    void listsInTheirFrames();
    void captionsAndAccessKeys();
    void showsThePortsValues();
    void flowOptionClickedIsApplied();
    void okAppliesStoresAndCloses();
    void refusedOkStaysOpen();
    void cancelChangesNothing();
    void deviceOfTheChosenPort();
    void noDeviceIsSaid();
    void keyboardFollowsTheLayout();
    void longDeviceNamesShortened();
    void networkFormsOffered();
    void networkAddressTyped_data();
    void networkAddressTyped();
};

// Each row names a combo, the title of the group box expected to hold it, and the entries it must
// offer, taken from PortProperties' own lists. Data bits, parity and stop bits share one frame.
void TestPortPropertiesDialog::listsInTheirFrames_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("cboPort") << "cboPort"
                             << "Anschluß" << PortProperties::ports();
    QTest::newRow("cboSpeed") << "cboSpeed"
                              << "Geschwindigkeit" << PortProperties::speeds();
    QTest::newRow("cboDataBits") << "cboDataBits"
                                 << "Übertragungsformat" << PortProperties::dataBits();
    QTest::newRow("cboParity") << "cboParity"
                               << "Übertragungsformat" << PortProperties::parities();
    QTest::newRow("cboStopBits") << "cboStopBits"
                                 << "Übertragungsformat" << PortProperties::stopBits();
}

void TestPortPropertiesDialog::listsInTheirFrames()
{
    QFETCH(QString, list);
    Fixture f;
    PortPropertiesDialog dialog(f.properties);
    auto *box = child<QComboBox>(dialog, list);
    QVERIFY(box);
    // These lists must not be editable, so only listed values can be chosen; the device list is
    // the editable one, as networkFormsOffered checks.
    QVERIFY(!box->isEditable());
    QTEST(frameOf(box), "frame");
    QTEST(entries(box), "entries");
}

void TestPortPropertiesDialog::captionsAndAccessKeys()
{
    Fixture f;
    PortPropertiesDialog dialog(f.properties);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("COM-Anschluß-Einstellungen"));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    auto *ok = child<QPushButton>(dialog, "cmdOK");
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    QCOMPARE(child<QPushButton>(dialog, "cmdCancel")->text(), QStringLiteral("Abbrechen"));
    const QStringList labels {"Datenbits:", "Parität:", "Stopbits:"};
    const QStringList lists {"cboDataBits", "cboParity", "cboStopBits"};
    for (int i = 0; i < labels.size(); ++i) {
        // The label is looked up through the fraFormat frame's form layout, so the pairing of
        // label and field is checked, not just that such a text exists; this requires the frame to
        // use a QFormLayout.
        auto *form = qobject_cast<QFormLayout *>(child<QGroupBox>(dialog, "fraFormat")->layout());
        auto *label = qobject_cast<QLabel *>(form->labelForField(child<QWidget>(dialog, lists[i])));
        QVERIFY(label);
        QCOMPARE(label->text(), labels[i]);
    }
    // "&Protokoll": Alt+P moves the focus into the flow-control options.
    QCOMPARE(child<QGroupBox>(dialog, "fraFlow")->title(), QStringLiteral("&Protokoll"));
    // Option i is found as optFlow<i>, so a caption's index is the handshaking value it stands
    // for: showsThePortsValues expects handshaking 3 to check optFlow3, and
    // flowOptionClickedIsApplied expects a click on optFlow1 to give 1.
    const QStringList options {"Kein", "Xon/Xoff", "RTS", "Xon/RTS"};
    for (int i = 0; i < options.size(); ++i) {
        auto *option = child<QRadioButton>(dialog, QStringLiteral("optFlow%1").arg(i));
        QCOMPARE(option->text(), options[i]);
        QCOMPARE(frameOf(option), QStringLiteral("&Protokoll"));
    }
    // The dialog must be shown and active before the shortcut is sent, since key events go to the
    // focused widget of the active window.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Focus starts on OK, so finding it inside the flow frame afterwards shows that Alt+P moved
    // it.
    child<QPushButton>(dialog, "cmdOK")->setFocus();
    QTest::keyClick(&dialog, Qt::Key_P, Qt::AltModifier);
    QVERIFY(QApplication::focusWidget());
    // The test does not fix which option receives focus, only that it lies in the "&Protokoll"
    // frame.
    QCOMPARE(frameOf(QApplication::focusWidget()), QStringLiteral("&Protokoll"));
}

void TestPortPropertiesDialog::showsThePortsValues()
{
    Fixture f;
    // The settings string holds speed, lower-case parity letter, data bits and stop bits in that
    // order, as the checks below map them: "e" shows as "Even" and port number 3 as "Com3".
    f.port.setSettings(QStringLiteral("19200,e,7,1.5"));
    f.port.setCommPort(3);
    f.port.setHandshaking(3);
    PortPropertiesDialog dialog(f.properties);
    QCOMPARE(child<QComboBox>(dialog, "cboPort")->currentText(), QStringLiteral("Com3"));
    QCOMPARE(child<QComboBox>(dialog, "cboSpeed")->currentText(), QStringLiteral("19200"));
    QCOMPARE(child<QComboBox>(dialog, "cboParity")->currentText(), QStringLiteral("Even"));
    QCOMPARE(child<QComboBox>(dialog, "cboDataBits")->currentText(), QStringLiteral("7"));
    QCOMPARE(child<QComboBox>(dialog, "cboStopBits")->currentText(), QStringLiteral("1.5"));
    QVERIFY(child<QRadioButton>(dialog, "optFlow3")->isChecked());
}

void TestPortPropertiesDialog::flowOptionClickedIsApplied()
{
    Fixture f;
    f.port.setHandshaking(2);
    PortPropertiesDialog dialog(f.properties);
    // Without a click the flow control shown is applied again.
    child<QPushButton>(dialog, "cmdOK")->click();
    QCOMPARE(f.port.handshaking(), 2);
    // A second dialog over the same properties reads the 2 just applied; clicking optFlow1 and OK
    // changes it to 1.
    PortPropertiesDialog again(f.properties);
    child<QRadioButton>(again, "optFlow1")->click();
    child<QPushButton>(again, "cmdOK")->click();
    QCOMPARE(f.port.handshaking(), 1);
}

void TestPortPropertiesDialog::okAppliesStoresAndCloses()
{
    Fixture f;
    PortPropertiesDialog dialog(f.properties);
    dialog.show();
    child<QComboBox>(dialog, "cboSpeed")->setCurrentText(QStringLiteral("19200"));
    child<QComboBox>(dialog, "cboParity")->setCurrentText(QStringLiteral("Even"));
    child<QComboBox>(dialog, "cboDataBits")->setCurrentText(QStringLiteral("7"));
    // Index 1 is the second port, which the port keeps as number 2 and the store as "2".
    child<QComboBox>(dialog, "cboPort")->setCurrentIndex(1);
    child<QPushButton>(dialog, "cmdOK")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    // The parity reaches the port as upper-case "E". The stop bits stay at the fixture's default
    // of 1, the last field of "9600,n,8,1" as cancelChangesNothing shows.
    QCOMPARE(f.port.settings(), QStringLiteral("19200,E,7,1"));
    QCOMPARE(f.port.commPort(), 2);
    QCOMPARE(f.store.value("Einstellungen", "Einstellungen"), QStringLiteral("19200,E,7,1"));
    QCOMPARE(f.store.value("Einstellungen", "COM-Anschluß"), QStringLiteral("2"));
    // OK also writes an "Echo" entry, here "False", though no control for it is touched.
    QCOMPARE(f.store.value("Einstellungen", "Echo"), QStringLiteral("False"));

    // Opened again, the dialog shows what it wrote, the upper-case parity included.
    PortPropertiesDialog again(f.properties);
    QCOMPARE(child<QComboBox>(again, "cboParity")->currentText(), QStringLiteral("Even"));
}

void TestPortPropertiesDialog::refusedOkStaysOpen()
{
    Fixture f;
    // The port is open and number 2 is in the fixture's busyPorts list. Choosing the second port
    // and pressing OK brings the single message "Port fehlt" and keeps the dialog open. The port
    // keeps number 1, is not left open, and the store gets nothing.
    f.port.setPortOpen(true);
    f.port.busyPorts << 2;
    PortPropertiesDialog dialog(f.properties);
    dialog.show();
    child<QComboBox>(dialog, "cboPort")->setCurrentIndex(1);
    child<QPushButton>(dialog, "cmdOK")->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(f.prompts.messages, QStringList {"Port fehlt"});
    QCOMPARE(f.port.commPort(), 1);
    QVERIFY(!f.port.portOpen());
    QVERIFY(f.store.values.isEmpty());
}

void TestPortPropertiesDialog::cancelChangesNothing()
{
    Fixture f;
    PortPropertiesDialog dialog(f.properties);
    dialog.show();
    // Cancel discards the changed speed: the port keeps the fixture's default settings and nothing
    // is stored.
    child<QComboBox>(dialog, "cboSpeed")->setCurrentText(QStringLiteral("300"));
    child<QPushButton>(dialog, "cmdCancel")->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(f.port.settings(), QStringLiteral("9600,n,8,1"));
    QVERIFY(f.store.values.isEmpty());
}

void TestPortPropertiesDialog::deviceOfTheChosenPort()
{
    Fixture f;
    // Each device has three strings. The second is shown after a dash and the third as the serial
    // number, per the expected text below; empty strings add nothing, so /dev/ttyS0 shows bare.
    f.devices.devices = {{"/dev/ttyS0", "", ""}, {"/dev/ttyUSB0", "FT232R USB UART", "A10K3"}};
    // Only Com2 has a stored device, so the device list follows the chosen port: Com1 shows the
    // first device, and Com2 shows its stored one.
    f.store.setValue("Schnittstellen", "Com2", "/dev/ttyUSB0");
    PortPropertiesDialog dialog(f.properties);
    auto *device = child<QComboBox>(dialog, "cboDevice");
    QCOMPARE(frameOf(device), QStringLiteral("Anschluß"));
    QCOMPARE(device->currentText(), QStringLiteral("/dev/ttyS0"));
    child<QComboBox>(dialog, "cboPort")->setCurrentIndex(1);
    QCOMPARE(device->currentText(),
        QStringLiteral("/dev/ttyUSB0 – FT232R USB UART (Seriennummer A10K3)"));
    // The label stays empty while devices exist; noDeviceIsSaid covers the case where none exist.
    QVERIFY(child<QLabel>(dialog, "lblDevice")->text().isEmpty());

    // Com1 chosen for the adapter: stored as Com1's device.
    child<QComboBox>(dialog, "cboPort")->setCurrentIndex(0);
    // Index 1 is /dev/ttyUSB0, since the list keeps the devices in the order given.
    device->setCurrentIndex(1);
    child<QPushButton>(dialog, "cmdOK")->click();
    // Only the path is stored under the port name, not the description shown in the list.
    QCOMPARE(f.store.value("Schnittstellen", "Com1"), QStringLiteral("/dev/ttyUSB0"));
}

void TestPortPropertiesDialog::noDeviceIsSaid()
{
    Fixture f;
    PortPropertiesDialog dialog(f.properties);
    // With no devices in the fixture, the label says so and the list shows the default path marked
    // as absent.
    QCOMPARE(child<QLabel>(dialog, "lblDevice")->text(),
        QStringLiteral("Kein serielles Gerät vorhanden"));
    QCOMPARE(child<QComboBox>(dialog, "cboDevice")->currentText(),
        QStringLiteral("/dev/ttyS0 (nicht vorhanden)"));
    // OK keeps the port number's device as it is.
    child<QPushButton>(dialog, "cmdOK")->click();
    QVERIFY(f.store.value("Schnittstellen", "Com1").isEmpty());
}

// Tab follows the layout: the port at the top, the left column from top to bottom, the flow
// control to the right, then the buttons.
void TestPortPropertiesDialog::keyboardFollowsTheLayout()
{
    Fixture f;
    PortPropertiesDialog dialog(f.properties);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Polled, since focus settles after the window is shown; the dialog must start on cboPort.
    QTRY_COMPARE(QApplication::focusWidget(), child<QWidget>(dialog, QStringLiteral("cboPort")));
    // Only one flow option appears in the expected order: the one whose index equals the flow
    // value loaded from the stored settings.
    const QString flow = QStringLiteral("optFlow%1").arg(f.properties.LoadPropertySettings().flow);
    QCOMPARE(tabOrder(dialog), (QStringList {"cboPort", "cboDevice", "cboSpeed", "cboDataBits",
                                   "cboParity", "cboStopBits", flow, "cmdOK", "cmdCancel"}));
}

// A stable name too long for the list loses its middle; its start and its end (the adapter's
// serial number and port) stay, and the tip holds it whole.
void TestPortPropertiesDialog::longDeviceNamesShortened()
{
    Fixture f;
    const QString link = QStringLiteral(
        "/dev/serial/by-id/"
        "usb-Prolific_Technology_Inc._USB-Serial_Controller_D_0123456789-if00-port0");
    // The link is the device's first string and /dev/ttyUSB0 its second, so the unshortened entry
    // is the link, a dash and /dev/ttyUSB0.
    f.devices.devices = {{link, "/dev/ttyUSB0", ""}};
    f.store.setValue(QStringLiteral("Schnittstellen"), QStringLiteral("Com1"), link);
    PortPropertiesDialog dialog(f.properties);
    auto *list = child<QComboBox>(dialog, QStringLiteral("cboDevice"));
    const QString whole = link + QStringLiteral(" – /dev/ttyUSB0");
    QVERIFY(list->currentText() != whole);
    QVERIFY(list->currentText().startsWith(QStringLiteral("/dev/serial/")));
    QVERIFY(list->currentText().endsWith(QStringLiteral("/dev/ttyUSB0")));
    // The combo's own tooltip and that of item 0, the stored device, both hold the unshortened
    // text.
    QCOMPARE(list->toolTip(), whole);
    QCOMPARE(list->itemData(0, Qt::ToolTipRole).toString(), whole);
}

// Below the devices, after a separator, the forms of a serial device server's address; a stored
// address is shown as it stands and kept by OK.
void TestPortPropertiesDialog::networkFormsOffered()
{
    Fixture f;
    f.devices.devices = {{"/dev/ttyS0", "", ""}};
    f.store.setValue("Schnittstellen", "Com1", "rfc2217://nurse-gw:4001");
    // The port is open and its event log is cleared, so any close or open caused by OK would show.
    // With the address unchanged, OK leaves the log empty; networkAddressTyped expects a new
    // address to give close and then open.
    f.port.setPortOpen(true);
    f.port.events.clear();
    PortPropertiesDialog dialog(f.properties);
    auto *device = child<QComboBox>(dialog, "cboDevice");
    QVERIFY(device->isEditable());
    // The stored address is not among the devices and comes first. Then come the devices, an empty
    // entry for the separator, and the two address forms.
    QCOMPARE(entries(device), QStringList({"rfc2217://nurse-gw:4001", "/dev/ttyS0", "",
                                  "tcp://Host:Port", "rfc2217://Host:Port"}));
    QCOMPARE(device->currentText(), QStringLiteral("rfc2217://nurse-gw:4001"));
    QVERIFY(child<QLabel>(dialog, "lblDevice")->text().isEmpty());
    child<QPushButton>(dialog, "cmdOK")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(f.store.value("Schnittstellen", "Com1"), QStringLiteral("rfc2217://nurse-gw:4001"));
    QCOMPARE(f.port.events, QStringList());
}

// What the operator types or picks in the device list: a valid address is stored for the port
// number in its normal form and reopens the port; an invalid one is refused with the reason, the
// dialog stays open and nothing changes.
void TestPortPropertiesDialog::networkAddressTyped_data()
{
    QTest::addColumn<QString>("form"); // the entry picked first; empty for none
    QTest::addColumn<QString>("typed"); // then typed over it; empty for nothing
    QTest::addColumn<QString>("stored"); // Com1 afterwards; empty when refused
    QTest::addColumn<QString>("refusal");
    // Builds the refusal in the single format every refused row expects: the address text in
    // quotes, then the reason.
    const auto refused = [](const char *text, const char *why) {
        return QStringLiteral("Ungültige Netzwerkadresse \"%1\": %2")
            .arg(QString::fromUtf8(text), QString::fromUtf8(why));
    };
    // The form is picked first, then the whole address typed over it.
    QTest::newRow("raw TCP") << "tcp://Host:Port"
                             << "tcp://nurse-gw.klinik.local:4001"
                             << "tcp://nurse-gw.klinik.local:4001"
                             << "";
    QTest::newRow("RFC 2217 to an IPv6 address") << ""
                                                 << "rfc2217://[fd00::7]:2217"
                                                 << "rfc2217://[fd00::7]:2217"
                                                 << "";
    // Surrounding blanks are dropped and the scheme lower-cased before storing.
    QTest::newRow("capitals and blanks") << ""
                                         << "  TCP://10.1.2.3:4001 "
                                         << "tcp://10.1.2.3:4001"
                                         << "";
    // A plain device path typed into the editable list is accepted and stored unchanged.
    QTest::newRow("a local device typed") << ""
                                          << "/dev/ttyUSB3"
                                          << "/dev/ttyUSB3"
                                          << "";
    // Pressing OK on the picked form unedited submits "Host:Port" literally; the non-numeric port
    // gives the range reason, not "Port fehlt".
    QTest::newRow("form not filled in")
        << "rfc2217://Host:Port"
        << ""
        << "" << refused("rfc2217://Host:Port", "Port muss 1 bis 65535 sein");
    QTest::newRow("no port") << ""
                             << "tcp://nurse-gw"
                             << "" << refused("tcp://nurse-gw", "Port fehlt");
    // 70000 lies above 65535.
    QTest::newRow("port out of range")
        << ""
        << "tcp://nurse-gw:70000"
        << "" << refused("tcp://nurse-gw:70000", "Port muss 1 bis 65535 sein");
    QTest::newRow("IPv6 without brackets")
        << ""
        << "tcp://fd00::7:4001"
        << "" << refused("tcp://fd00::7:4001", "IPv6-Adressen stehen in [ ]");
    QTest::newRow("another kind of address")
        << ""
        << "telnet://nurse-gw:23"
        << ""
        << refused("telnet://nurse-gw:23", "bekannt sind tcp://Host:Port und rfc2217://Host:Port");
}

void TestPortPropertiesDialog::networkAddressTyped()
{
    QFETCH(QString, form);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, refusal);
    Fixture f;
    // Each row starts from one device and an open port with a cleared event log, so the events
    // show whether the port was reopened.
    f.devices.devices = {{"/dev/ttyS0", "", ""}};
    f.port.setPortOpen(true);
    f.port.events.clear();
    PortPropertiesDialog dialog(f.properties);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *device = child<QComboBox>(dialog, "cboDevice");
    if (!form.isEmpty())
        device->setCurrentIndex(device->findText(form));
    if (!typed.isEmpty()) {
        // Selecting all first makes the typed text replace whatever the line edit holds.
        device->lineEdit()->selectAll();
        // keyClicks types key by key, so the line edit reacts as to an operator.
        QTest::keyClicks(device->lineEdit(), typed);
    }
    child<QPushButton>(dialog, "cmdOK")->click();
    QCOMPARE(f.store.value("Schnittstellen", "Com1"), stored);
    QCOMPARE(f.prompts.messages, refusal.isEmpty() ? QStringList() : QStringList {refusal});
    QCOMPARE(dialog.isVisible(), !refusal.isEmpty());
    // An accepted address closes and reopens the port in that order; a refused one leaves the port
    // untouched.
    QCOMPARE(f.port.events, refusal.isEmpty() ? QStringList({"close", "open"}) : QStringList());
}

TELVARIN_TEST_MAIN(TestPortPropertiesDialog)
#include "tst_portpropertiesdialog.moc"
