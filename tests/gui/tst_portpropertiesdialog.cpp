#include "gui/PortPropertiesDialog.h"
#include "support/PortPropertiesRig.h"
#include "support/TabOrder.h"
#include "support/TestMain.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

using Fixture = PortPropertiesRig;

template<typename T> T *child(const QWidget &dialog, const QString &name)
{
    return dialog.findChild<T *>(name);
}

QStringList entries(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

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
};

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
        auto *form = qobject_cast<QFormLayout *>(child<QGroupBox>(dialog, "fraFormat")->layout());
        auto *label = qobject_cast<QLabel *>(form->labelForField(child<QWidget>(dialog, lists[i])));
        QVERIFY(label);
        QCOMPARE(label->text(), labels[i]);
    }
    // "&Protokoll": Alt+P moves the focus into the flow-control options.
    QCOMPARE(child<QGroupBox>(dialog, "fraFlow")->title(), QStringLiteral("&Protokoll"));
    const QStringList options {"Kein", "Xon/Xoff", "RTS", "Xon/RTS"};
    for (int i = 0; i < options.size(); ++i) {
        auto *option = child<QRadioButton>(dialog, QStringLiteral("optFlow%1").arg(i));
        QCOMPARE(option->text(), options[i]);
        QCOMPARE(frameOf(option), QStringLiteral("&Protokoll"));
    }
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    child<QPushButton>(dialog, "cmdOK")->setFocus();
    QTest::keyClick(&dialog, Qt::Key_P, Qt::AltModifier);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(frameOf(QApplication::focusWidget()), QStringLiteral("&Protokoll"));
}

void TestPortPropertiesDialog::showsThePortsValues()
{
    Fixture f;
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
    child<QComboBox>(dialog, "cboPort")->setCurrentIndex(1);
    child<QPushButton>(dialog, "cmdOK")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(f.port.settings(), QStringLiteral("19200,E,7,1"));
    QCOMPARE(f.port.commPort(), 2);
    QCOMPARE(f.store.value("Einstellungen", "Einstellungen"), QStringLiteral("19200,E,7,1"));
    QCOMPARE(f.store.value("Einstellungen", "COM-Anschluß"), QStringLiteral("2"));
    QCOMPARE(f.store.value("Einstellungen", "Echo"), QStringLiteral("False"));

    // Opened again, the dialog shows what it wrote, the upper-case parity included.
    PortPropertiesDialog again(f.properties);
    QCOMPARE(child<QComboBox>(again, "cboParity")->currentText(), QStringLiteral("Even"));
}

void TestPortPropertiesDialog::refusedOkStaysOpen()
{
    Fixture f;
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
    child<QComboBox>(dialog, "cboSpeed")->setCurrentText(QStringLiteral("300"));
    child<QPushButton>(dialog, "cmdCancel")->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(f.port.settings(), QStringLiteral("9600,n,8,1"));
    QVERIFY(f.store.values.isEmpty());
}

void TestPortPropertiesDialog::deviceOfTheChosenPort()
{
    Fixture f;
    f.devices.devices = {{"/dev/ttyS0", "", ""}, {"/dev/ttyUSB0", "FT232R USB UART", "A10K3"}};
    f.store.setValue("Schnittstellen", "Com2", "/dev/ttyUSB0");
    PortPropertiesDialog dialog(f.properties);
    auto *device = child<QComboBox>(dialog, "cboDevice");
    QCOMPARE(frameOf(device), QStringLiteral("Anschluß"));
    QCOMPARE(device->currentText(), QStringLiteral("/dev/ttyS0"));
    child<QComboBox>(dialog, "cboPort")->setCurrentIndex(1);
    QCOMPARE(device->currentText(),
        QStringLiteral("/dev/ttyUSB0 – FT232R USB UART (Seriennummer A10K3)"));
    QVERIFY(child<QLabel>(dialog, "lblDevice")->text().isEmpty());

    // Com1 chosen for the adapter: stored as Com1's device.
    child<QComboBox>(dialog, "cboPort")->setCurrentIndex(0);
    device->setCurrentIndex(1);
    child<QPushButton>(dialog, "cmdOK")->click();
    QCOMPARE(f.store.value("Schnittstellen", "Com1"), QStringLiteral("/dev/ttyUSB0"));
}

void TestPortPropertiesDialog::noDeviceIsSaid()
{
    Fixture f;
    PortPropertiesDialog dialog(f.properties);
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
    QTRY_COMPARE(QApplication::focusWidget(), child<QWidget>(dialog, QStringLiteral("cboPort")));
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
    f.devices.devices = {{link, "/dev/ttyUSB0", ""}};
    f.store.setValue(QStringLiteral("Schnittstellen"), QStringLiteral("Com1"), link);
    PortPropertiesDialog dialog(f.properties);
    auto *list = child<QComboBox>(dialog, QStringLiteral("cboDevice"));
    const QString whole = link + QStringLiteral(" – /dev/ttyUSB0");
    QVERIFY(list->currentText() != whole);
    QVERIFY(list->currentText().startsWith(QStringLiteral("/dev/serial/")));
    QVERIFY(list->currentText().endsWith(QStringLiteral("/dev/ttyUSB0")));
    QCOMPARE(list->toolTip(), whole);
    QCOMPARE(list->itemData(0, Qt::ToolTipRole).toString(), whole);
}

TELVARIN_TEST_MAIN(TestPortPropertiesDialog)
#include "tst_portpropertiesdialog.moc"
