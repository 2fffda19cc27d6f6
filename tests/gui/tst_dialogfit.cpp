// Every window and dialog of the operator on the screen of a nurse-station PC (1024 x 768): its
// frame lies within the screen, and no text in it is cut off.
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "desktop/WidgetPrompts.h"
#include "fakes/FakePrompts.h"
#include "gui/CancelSendDialog.h"
#include "gui/DialogParts.h"
#include "gui/LoginWindow.h"
#include "gui/PortPropertiesDialog.h"
#include "gui/ProfileTeachingDialog.h"
#include "gui/SettingsDialog.h"
#include "intake/ActiveProfile.h"
#include "intake/DuplicateWindow.h"
#include "supervision/WatchdogCounter.h"
#include "support/PortPropertiesRig.h"
#include "support/ReplayRig.h"
#include "support/SettingsRig.h"
#include "support/TeachingRig.h"
#include "tools/SettingsEditor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Must equal the available geometry of the offscreen screen that main configures; initTestCase
// stops the run otherwise.
const QRect kScreen(0, 0, 1024, 768);
// What a window manager's frame adds around a window: a title bar above, a border elsewhere.
const QMargins kWindowManagerFrame(5, 30, 5, 5);

// Where the window falls short of the screen or cuts a text off; empty when it does not.
QStringList faults(const QWidget &window)
{
    QStringList found;
    // A 1000 x 700 window at 10,40 grows to 1010 x 735 at 5,10, whose right edge at 1014 and
    // bottom at 744 stay inside the screen; any window placed at y 0 fails, because its title bar
    // would start at -30.
    const QRect outer = window.geometry().marginsAdded(kWindowManagerFrame);
    if (!kScreen.contains(outer)) {
        found << QStringLiteral("frame %1,%2 %3x%4 leaves the screen")
                     .arg(outer.x())
                     .arg(outer.y())
                     .arg(outer.width())
                     .arg(outer.height());
    }
    const auto cut = [&](const QWidget *widget, const QString &text) {
        const QSize hint = widget->sizeHint();
        // A word-wrapping label may be narrower than its hint, so it fits when its height covers
        // the height its width needs; any other widget needs its full hint in both directions.
        const bool wraps =
            qobject_cast<const QLabel *>(widget) && static_cast<const QLabel *>(widget)->wordWrap();
        const bool fits =
            wraps ? widget->height() >= widget->heightForWidth(widget->width())
                  : widget->width() >= hint.width() && widget->height() >= hint.height();
        if (!fits) {
            found << QStringLiteral("\"%1\" needs %2x%3, has %4x%5")
                         .arg(text)
                         .arg(hint.width())
                         .arg(hint.height())
                         .arg(widget->width())
                         .arg(widget->height());
        }
    };
    // findChildren searches all descendants; hidden widgets and those without text, such as
    // icon-only buttons, are not judged.
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (label->isVisible() && !label->text().isEmpty())
            cut(label, label->text());
    }
    for (const QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
        if (button->isVisible() && !button->text().isEmpty())
            cut(button, button->text());
    }
    return found;
}

QStringList shownFaults(QWidget &window)
{
    // A window not exposed within the wait counts as one fault, "not shown".
    if (!QTest::qWaitForWindowExposed(&window))
        return {QStringLiteral("not shown")};
    return faults(window);
}


// A prompt's faults, looked at while it is open; it is closed afterwards.
QStringList promptFaults(const std::function<void(WidgetPrompts &)> &ask)
{
    WidgetPrompts prompts;
    // Starts as a fault, so a call that opens no modal prompt fails the row.
    QStringList found {QStringLiteral("no prompt opened")};
    // ask runs synchronously, so this zero timer only fires once an event loop runs, which for a
    // modal prompt is while it waits; closing the prompt then lets ask return.
    QTimer::singleShot(0, [&found] {
        QWidget *open = QApplication::activeModalWidget();
        if (!open)
            return;
        found = shownFaults(*open);
        open->close();
    });
    ask(prompts);
    return found;
}

} // namespace

class TestDialogFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void settingsDialog();
    void portSettingsDialog();
    void teachingDialog();
    void cancelDialog();
    void loginWindow();
    void prompts_data();
    void prompts();
};

void TestDialogFit::initTestCase()
{
    // Every check assumes this exact screen; if the offscreen configuration was not applied, the
    // run stops here.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), kScreen);
}

void TestDialogFit::settingsDialog()
{
    SettingsRig rig;
    SettingsDialog dialog(rig.editor);
    // The dialog is placed before it is shown, so the geometry judged is the one the operator
    // sees.
    centreDialog(dialog);
    dialog.show();
    const QStringList found = shownFaults(dialog);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    // The frames keep their order: the first two side by side, the third beside or below.
    const auto frame = [&dialog](const char *name) {
        return dialog.findChild<QWidget *>(QString::fromLatin1(name))->geometry();
    };
    // The same top edge, with the second frame's left edge past the first frame's right edge,
    // means Frame_ISDN sits beside Frame_Erfassung.
    QCOMPARE(frame("Frame_ISDN").top(), frame("Frame_Erfassung").top());
    QVERIFY(frame("Frame_ISDN").left() > frame("Frame_Erfassung").right());
    QVERIFY(frame("Frame_Watchdog").left() > frame("Frame_ISDN").right()
            || frame("Frame_Watchdog").top() > frame("Frame_ISDN").bottom());
}

// With the long stable names of USB adapters among the devices.
void TestDialogFit::portSettingsDialog()
{
    PortPropertiesRig rig;
    // The stable by-id and by-path names are far longer than /dev/ttyS0; they test whether the
    // list widens the dialog past the screen or cuts the names off.
    rig.devices.devices = {{"/dev/ttyS0", "", ""},
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0",
            "/dev/ttyUSB0, FT232R USB UART", "A10K3XYZ"},
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2.4.1:1.0-port0",
            "/dev/ttyUSB0, FT232R USB UART", "A10K3XYZ"},
        {"/dev/ttyUSB0", "FT232R USB UART", "A10K3XYZ"}};
    // And a stored one that has gone, named in the note below the list.
    rig.store.setValue(QStringLiteral("Schnittstellen"), QStringLiteral("Com1"),
        QStringLiteral(
            "/dev/serial/by-id/"
            "usb-Prolific_Technology_Inc._USB-Serial_Controller_D_0123456789-if00-port0"));
    PortPropertiesDialog dialog(rig.properties);
    centreDialog(dialog);
    dialog.show();
    const QStringList found = shownFaults(dialog);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

void TestDialogFit::teachingDialog()
{
    QTemporaryDir dir;
    QVERIFY(TeachingRig::writeProfile(dir.path()));
    TeachingRig rig(dir.path());
    rig.receive(QStringLiteral("12  0456 Station3 Bett 2 Zimmer 456"));
    rig.teaching.prepareSample();
    ProfileTeachingDialog dialog(rig.teaching);
    rig.teaching.Form_Load();
    dialog.show();
    const QStringList found = shownFaults(dialog);
    // Unloaded before the verdict, since QVERIFY2 returns from the function on failure and would
    // skip the unload.
    rig.teaching.Form_Unload();
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

void TestDialogFit::cancelDialog()
{
    ReplayRig rig(512);
    CancelSendDialog dialog(rig.replay);
    // Starting the transfer shows the dialog by itself, as tst_cancelsenddialog checks, so it is
    // not shown here.
    QVERIFY(rig.start(QByteArray(4096, '1')));
    const QStringList found = shownFaults(dialog);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

void TestDialogFit::loginWindow()
{
    LoginWindow window;
    // The window is judged as openDialog leaves it.
    window.openDialog();
    const QStringList found = shownFaults(window);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

void TestDialogFit::prompts_data()
{
    // Each row holds a call that opens one prompt; promptFaults judges the prompt while it is
    // open.
    QTest::addColumn<std::function<void(WidgetPrompts &)>>("ask");
    QTest::newRow("password change") << std::function<void(WidgetPrompts &)>([](WidgetPrompts &p) {
        p.inputSecret(QStringLiteral("Paßwort Eingeben wiederholen:"),
            QStringLiteral("Neues Paßwort vergeben"));
    });
    QTest::newRow("wrong entry") << std::function<void(WidgetPrompts &)>([](WidgetPrompts &p) {
        p.message(QStringLiteral("Ungültiges Kennwort. Bitte versuchen Sie es noch einmal!"),
            OperatorPrompts::Icon::None, {}, QStringLiteral("Anmeldung"));
    });
    QTest::newRow("question") << std::function<void(WidgetPrompts &)>([](WidgetPrompts &p) {
        p.message(QStringLiteral("Wollen Sie Telvarin wirklich beenden?"),
            OperatorPrompts::Icon::Question,
            {OperatorPrompts::Button::Yes, OperatorPrompts::Button::No,
                OperatorPrompts::Button::Cancel},
            QString());
    });
    QTest::newRow("file dialog") << std::function<void(WidgetPrompts &)>([](WidgetPrompts &p) {
        p.fileName({OperatorPrompts::FileMode::OpenAny, QStringLiteral("Protokolldatei öffnen"),
            QDir::tempPath() + QStringLiteral("/logfile"),
            QStringLiteral("Protokolldateien (*.LOG)|*.log|Alle Dateien (*.*)|*.*")});
    });
}

void TestDialogFit::prompts()
{
    QFETCH(std::function<void(WidgetPrompts &)>, ask);
    const QStringList found = promptFaults(ask);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

// The screen of a nurse-station PC, offscreen.
int main(int argc, char *argv[])
{
    // The screen configuration lives in a temporary folder that stays until main returns, covering
    // the application's whole life.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    // A failed open or write ends the run with 1 before any test runs.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(R"({"screens": [{"name": "nurse-station", "x": 0, "y": 0, "width": 1024,
            "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
               < 0)
        return 1;
    file.close();
    // Set before QApplication is built, since that is when the platform plugin reads it; unlike
    // the screenshot tool, this overrides a platform the caller chose.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    // Test mode points standard locations at test folders, so settings and file dialogs do not
    // touch the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    TestDialogFit test;
    // qExec runs initTestCase first, then each test slot in order.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogfit.moc"
