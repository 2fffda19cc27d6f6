/*
 * Tests the main window against the whole program as Core builds it. Fakes handle the serial port,
 * the operator's answers, the clock, the dial-out lines and the tray icon. Tests act as an
 * operator would: they trigger menu actions, type into the login dialog, close windows and resize,
 * or they feed bytes into the fake port. They then read the window's widgets, the record list
 * model, the calls the fakes recorded, and signals of the login, the lifecycle and the program
 * end. Actions guarded by a login go through the same OperatorLogin and dialog as in the program,
 * so many tests first set who is logged in.
 */
#include "common/ControlNames.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "gui/DialerWindow.h"
#include "gui/LoginWindow.h"
#include "gui/MainWindow.h"
#include "intake/ActiveProfile.h"
#include "intake/CallLedger.h"
#include "intake/CallMemory.h"
#include "intake/CallMemoryCommands.h"
#include "intake/Decoder.h"
#include "intake/DuplicateWindow.h"
#include "intake/ReceiveEngine.h"
#include "intake/SerialLink.h"
#include "journal/CallStatistics.h"
#include "journal/ProtocolFiles.h"
#include "journal/RecordList.h"
#include "lifecycle/Lifecycle.h"
#include "supervision/LoginCodes.h"
#include "supervision/OperatorLogin.h"
#include "supervision/ProgramEnd.h"

#include "fakes/FakeClock.h"
#include "fakes/FakeDialOut.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeSerialPort.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeTrayIcon.h"
#include "support/ShortProfile.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

// Registering these enums lets QTest data columns and QFETCH carry them.
Q_DECLARE_METATYPE(OperatorPrompts::Button)
Q_DECLARE_METATYPE(RecordList::Colour)

namespace {

using Button = OperatorPrompts::Button;
using Colour = RecordList::Colour;

// Compared exactly with the messages FakePrompts recorded, so any change to its wording, spacing
// or line break fails the close tests.
const QString kQuitQuestion =
    QStringLiteral("Soll Telvarin wirklich beenden werden? \n"
                   "Ein Datenaufnahme ist damit nicht mehr gewährleistet.");
const QString kSelection = QStringLiteral("\x04\x31\x05\x32\x05"); // EOT "1" ENQ "2" ENQ

// The whole program as its composition root builds it, with fakes for the serial port, the
// operator's answers, the clock (11.12.2026) and the dial-out lines, in a temporary program
// directory. The password is 8163, rooms 1 to 499 are accepted, the active profile "Test.prf";
// the store holds the factory codes.
struct Core
{
    // Members are built in declaration order: each object handed on in these lists is declared
    // above the member that takes it, and window comes last so parts() hands it finished objects.
    explicit Core(SettingsStore &store, LoginCodes &codes)
        : settingsFile(dir.path(), settings, table, store)
        , login({settings, settingsFile, codes, prompts, loginWindow, end, 1000})
        , lifecycle({dir.path(), settings, settingsFile, profile, memory1, memory2, engine, link,
              port, decoder, protocol, store, prompts, login, clock, end, tray})
        , window(parts())
    {
        // Written after every member exists and before any test runs; the panel tests expect the
        // profile name Test.prf set here.
        settings.Passwort = QStringLiteral("8163");
        settings.Zimmernr_min = 1;
        settings.Zimmernr_max = 499;
        settings.aktives_Profil = QStringLiteral("Test.prf");
        profile.values() = shortProfile();
        QObject::connect(
            &loginWindow, &LoginWindow::okClicked, &login, &OperatorLogin::cmdOK_Click);
        QObject::connect(
            &loginWindow, &LoginWindow::cancelClicked, &login, &OperatorLogin::cmdCancel_Click);
        QObject::connect(
            &loginWindow, &LoginWindow::closedByWindow, &login, &OperatorLogin::dialogClosed);
        // A quit asked for through the login reaches the lifecycle as a close by the program; the
        // service-code rows accordingly expect the program to end with no quit question.
        QObject::connect(&login, &OperatorLogin::quitRequested, &lifecycle,
            [this] { lifecycle.Form_QueryUnload(Lifecycle::ByProgram); });
    }

    // The same core objects the program's window gets; tests call it again to build extra
    // MainWindows that share this core.
    MainWindow::Parts parts()
    {
        return {recordList, memory1, memory2, decoder, engine, link, settingsFile, memoryCommands,
            login, lifecycle, settings};
    }

    // findChild searches the main window's whole subtree by object name; text, panel, grid and
    // trigger all look their widget up this way.
    template<typename T> T *find(const QString &name) const { return window.findChild<T *>(name); }
    QString text(const QString &box) const { return find<QLineEdit>(box)->text(); }
    QString panel(const QString &key) const { return find<QLabel>(key)->text(); }
    QTableView *grid() const { return find<QTableView>(QStringLiteral("Grid")); }
    void trigger(const QString &item) const { find<QAction>(item)->trigger(); }
    // Looks in the login dialog rather than the main window, then presses Return in the box.
    void typeLogin(const QString &entry)
    {
        auto *box = loginWindow.findChild<QLineEdit *>(QStringLiteral("txtPassword"));
        QTest::keyClicks(box, entry);
        QTest::keyClick(box, Qt::Key_Return);
    }

    // Declared first, so it is destroyed last: the temporary program directory outlives every
    // member given its path.
    QTemporaryDir dir;
    FakeClock clock;
    FakePrompts prompts;
    Settings settings;
    TextTable table;
    SettingsFile settingsFile;
    ActiveProfile profile {dir.path(), settings};
    CallMemory memory1;
    CallMemory memory2;
    RecordList recordList;
    CallLedger ledger {{dir.path(), memory1, memory2, recordList, settings, clock}};
    DuplicateWindow duplicates {settings};
    ProtocolFiles protocol {dir.path(), clock};
    FakeDialOut dialOut;
    FakeSerialPort port;
    CallStatistics statistics;
    Decoder decoder {{profile.values(), settings, table, ledger, duplicates, dialOut, protocol,
        recordList, clock, prompts, statistics}};
    ReceiveEngine engine {{port, profile.values(), settings, decoder}};
    LoginWindow loginWindow;
    ProgramEnd end;
    OperatorLogin login;
    SerialLink link {{port, engine, settings, prompts, login, recordList, clock}};
    CallMemoryCommands memoryCommands {dir.path(), ledger, {prompts, login, dialOut, settings}};
    FakeTrayIcon tray;
    Lifecycle lifecycle;
    // Built last from parts(), so it sees the call memories, record list and login already set up.
    MainWindow window;
};

// The relative luminance of a colour and the contrast ratio of two, as WCAG 2 defines them.
double luminance(const QColor &colour)
{
    // Converts an sRGB channel from 0 to 1 into linear light: values at or below 0.03928 are
    // scaled down linearly, the rest follow the 2.4 power curve; 0.5 becomes about 0.214.
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    // Green weighs most and blue least; white gives 1 and black 0.
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF())
           + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Lighter over darker, each plus 0.05, so the ratio runs from 1 for equal colours to 21 for
    // black on white: (1 + 0.05) / (0 + 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString occupiedSlots(const CallMemory &memory)
{
    QStringList rooms;
    // Non-empty slots in slot order, joined by single spaces; an empty memory gives an empty
    // string, which is why a cleared memory appears as m1 or m2 followed by a space in the
    // expected effects.
    for (int slot = 0; slot < CallMemory::kSlots; ++slot) {
        if (!memory.Rufspeicher(slot).isEmpty())
            rooms << memory.Rufspeicher(slot);
    }
    return rooms.join(u' ');
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void caption_data();
    void caption();
    void menusInOrder();
    void menuItems_data();
    void menuItems();
    void serviceDialogsPassTheirLogin_data();
    void serviceDialogsPassTheirLogin();
    void serviceDialogsMissing();
    void menuItemsForward_data();
    void menuItemsForward();
    void portCheckMarkFollowsPort_data();
    void portCheckMarkFollowsPort();
    void startUpFillsWindow();
    void centredOnceShown();
    void recordFillsBoxesLabelsAndList();
    void labelsFollowCallMemory_data();
    void labelsFollowCallMemory();
    void recordListColoursReachView_data();
    void recordListColoursReachView();
    void newLineBecomesCurrentRow();
    void statusPanels();
    void controlBytesByName_data();
    void controlBytesByName();
    void counterShowsEveryMonth();
    void disabledBoxesReadable_data();
    void disabledBoxesReadable();
    void lostPortShowsInMenuAndStatusBar();
    void resizeRule_data();
    void resizeRule();
    void noClientWidthLeavesGridAlone();
    void closeButton_data();
    void closeButton();
    void loginAfterRefusedClose_data();
    void loginAfterRefusedClose();
    void loginRestoresWindow_data();
    void loginRestoresWindow();
    void quitFromShowModeLeavesWindowAlone();
    void showMe_data();
    void showMe();
    void modemAnalysis_data();
    void modemAnalysis();
    void closingDialerWindows();

private:
    // Shared by all tests: initTestCase fills it once and every Core reuses the LoginCodes made
    // from it.
    FakeSettingsStore m_store;
    std::unique_ptr<LoginCodes> m_codes;
    // Rebuilt by init and destroyed by cleanup around each test function and each data row, so
    // port state, call memories, records and login flags never carry over.
    std::unique_ptr<Core> m_c;
};

void TestMainWindow::initTestCase()
{
    // Otherwise closing the last visible window, such as the login dialog or the main window in a
    // close test, would quit the application in the middle of the run.
    QApplication::setQuitOnLastWindowClosed(false);
    // The factory codes, as the package installs them.
    m_store.values = {{QStringLiteral("Anmeldung/Servicecode"), QStringLiteral("5937")},
        {QStringLiteral("Anmeldung/Anzeigecode"), QStringLiteral("7395")}};
    m_codes = std::make_unique<LoginCodes>(m_store);
}

void TestMainWindow::init()
{
    m_c = std::make_unique<Core>(m_store, *m_codes);
}

void TestMainWindow::cleanup()
{
    m_c.reset();
}

void TestMainWindow::caption_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("title");
    QTest::newRow("without version") << ""
                                     << "Telvarin";
    QTest::newRow("with version") << "0.1"
                                  << "Telvarin 0.1";
}

void TestMainWindow::caption()
{
    QFETCH(QString, version);
    QFETCH(QString, title);
    // The title is fixed while the window is built, and the version is reset right after so later
    // windows get the bare title; an empty version gives just Telvarin.
    QCoreApplication::setApplicationVersion(version);
    // A second MainWindow on the same core that lives only in this function.
    const MainWindow window(m_c->parts());
    QCoreApplication::setApplicationVersion(QString());
    QCOMPARE(window.windowTitle(), title);
    QCOMPARE(window.size(), QSize(668, 328));
}

void TestMainWindow::menusInOrder()
{
    QStringList menus;
    // Hidden menus are marked, so order and visibility are checked together: Handshake and the
    // tray menu exist in the bar but are not shown.
    for (const QAction *menu : m_c->window.menuBar()->actions())
        menus << menu->text() + (menu->isVisible() ? QString() : QStringLiteral(" hidden"));
    QCOMPARE(menus, (QStringList {"&Datei", "&Anschluß", "&Handshake hidden", "&Rufspeicher1",
                        "&Rufspeicher2", "&Profile", "Tray mnu hidden"}));
    // The tray icon's pop-up is the hidden tray menu.
    QCOMPARE(m_c->window.trayMenu()->objectName(), QStringLiteral("mnuTray"));
}

// Each row: a menu of the menu bar, its object name where it has one, and its items as the
// window starts: caption (object name) and what is not plain about them; "-" is a separator.
void TestMainWindow::menuItems_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("Datei") << "&Datei"
                           << ""
                           << QStringList {"Protokolldatei ö&ffnen... (mnuOpenLog)",
                                  "Protokolldatei s&chließen (mnuCloseLog) disabled", "-",
                                  "&Protokolldatei übertragen... (mnuSendText) disabled", "-",
                                  "Einstellungen (mnuEinstellungen)", "-",
                                  "Paßwort ändern (mnupasswort_aendern)", "Abmelden (mnuAbmelden)"};
    QTest::newRow("Anschluß") << "&Anschluß"
                              << ""
                              << QStringList {"EPSA-Anschluß ö&ffnen (mnuOpen) checkable", "-",
                                     "&ESPA-Com Einstellungen... (mnuProperties)",
                                     "Modem Analyse (mnuAnalyse) checkable hidden"};
    QTest::newRow("Handshake") << "&Handshake"
                               << "mnuMSComm"
                               << QStringList {"Eingabe&länge... (mnuInputLen)",
                                      "&Empfangslimit... (mnuRThreshold)",
                                      "&Sendelimit... (mnuSThreshold)",
                                      "P&arität ersetzen... (mnuParRep)",
                                      "&DTR aktivieren (mnuDTREnable) checkable", "-",
                                      "&CD aktiv... (mnuHCD)", "C&TS aktiv... (mnuHCTS)",
                                      "DS&R aktiv... (mnuHDSR)"};
    QTest::newRow("Rufspeicher1") << "&Rufspeicher1"
                                  << ""
                                  << QStringList {"Ruf manuell eingeben Line 1 (Ruf_manuell_)",
                                         "Alle Rufe löschen (mnu_Ruf_clear1)"};
    QTest::newRow("Rufspeicher2") << "&Rufspeicher2"
                                  << ""
                                  << QStringList {"Ruf manuell eingeben Line 2 (Ruf_manuell2_)",
                                         "Alle Rufe löschen (mnu_Ruf_clear2)"};
    QTest::newRow("Profile") << "&Profile"
                             << "" << QStringList {"Geb.Profile lernen (mnuP_learn)"};
    QTest::newRow("Tray mnu") << "Tray mnu"
                              << "mnuTray" << QStringList {"show me (mnu_Showme)"};
}

void TestMainWindow::menuItems()
{
    QFETCH(QString, menu);
    QFETCH(QString, name);
    QFETCH(QStringList, items);
    const QMenu *found = nullptr;
    // The last menu whose caption matches is taken; if none matches, found stays null and the
    // check below fails.
    for (const QAction *action : m_c->window.menuBar()->actions()) {
        if (action->text() == menu)
            found = action->menu();
    }
    QVERIFY(found);
    QCOMPARE(found->objectName(), name);
    QStringList shown;
    for (const QAction *item : found->actions()) {
        if (item->isSeparator()) {
            shown << QStringLiteral("-");
            continue;
        }
        // Caption and object name, then flags in a fixed order: checkable, checked, and lastly
        // hidden or, only for a visible item, disabled.
        QString line = QStringLiteral("%1 (%2)").arg(item->text(), item->objectName());
        if (item->isCheckable())
            line += QStringLiteral(" checkable");
        if (item->isChecked())
            line += QStringLiteral(" checked");
        // A hidden item counts as disabled as well.
        if (!item->isVisible())
            line += QStringLiteral(" hidden");
        else if (!item->isEnabled())
            line += QStringLiteral(" disabled");
        shown << line;
    }
    QCOMPARE(shown, items);
}

// Each row: an item that opens a service dialog, who is logged in, what the operator does with
// the login dialog the item shows, and then whether the dialog was opened and whether the
// login dialog stands open. The settings wait for a login; the profile teaching offers a login
// that did not come about once more; the port diagnostics only offer it, and their line states
// need none; the capture file handles its login itself.
void TestMainWindow::serviceDialogsPassTheirLogin_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("operatorDoes");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<bool>("loginOpen");

    QTest::newRow("Einstellungen, logged in") << "mnuEinstellungen" << true << ""
                                              << "settings" << false;
    QTest::newRow("Einstellungen, password") << "mnuEinstellungen" << false << "8163"
                                             << "settings" << false;
    QTest::newRow("Einstellungen, cancelled") << "mnuEinstellungen" << false << "escape"
                                              << "" << false;
    QTest::newRow("Einstellungen, display code refused, then cancelled")
        << "mnuEinstellungen" << false << "7395"
        << "" << false;
    QTest::newRow("ESPA-Com, password") << "mnuProperties" << false << "8163"
                                        << "port settings" << false;
    QTest::newRow("ESPA-Com, cancelled") << "mnuProperties" << false << "escape"
                                         << "" << false;
    QTest::newRow("Profile lernen, logged in") << "mnuP_learn" << true << ""
                                               << "profile teaching" << false;
    QTest::newRow("Profile lernen, password") << "mnuP_learn" << false << "8163"
                                              << "profile teaching" << false;
    QTest::newRow("Profile lernen, cancelled: login offered again")
        << "mnuP_learn" << false << "escape"
        << "" << true;
    QTest::newRow("Eingabelänge, logged in") << "mnuInputLen" << true << ""
                                             << "InputLen" << false;
    QTest::newRow("Eingabelänge, nobody") << "mnuInputLen" << false << ""
                                          << "" << true;
    QTest::newRow("Empfangslimit, nobody") << "mnuRThreshold" << false << ""
                                           << "" << true;
    QTest::newRow("Sendelimit, logged in") << "mnuSThreshold" << true << ""
                                           << "SThreshold" << false;
    QTest::newRow("Parität ersetzen, nobody") << "mnuParRep" << false << ""
                                              << "" << true;
    QTest::newRow("Parität ersetzen, logged in") << "mnuParRep" << true << ""
                                                 << "ParityReplace" << false;
    QTest::newRow("DTR, nobody") << "mnuDTREnable" << false << ""
                                 << "" << true;
    QTest::newRow("DTR, logged in") << "mnuDTREnable" << true << ""
                                    << "DTR" << false;
    QTest::newRow("CD, nobody") << "mnuHCD" << false << ""
                                << "CD" << false;
    QTest::newRow("CTS, nobody") << "mnuHCTS" << false << ""
                                 << "CTS" << false;
    QTest::newRow("DSR, nobody") << "mnuHDSR" << false << ""
                                 << "DSR" << false;
    QTest::newRow("capture file, nobody") << "mnuOpenLog" << false << ""
                                          << "capture" << false;
    QTest::newRow("close capture, nobody") << "mnuCloseLog" << false << ""
                                           << "close capture" << false;
    QTest::newRow("replay, nobody") << "mnuSendText" << false << ""
                                    << "replay" << false;
}

void TestMainWindow::serviceDialogsPassTheirLogin()
{
    QFETCH(QString, item);
    QFETCH(bool, loggedIn);
    QFETCH(QString, operatorDoes);
    QFETCH(QString, opened);
    QFETCH(bool, loginOpen);
    Core &c = *m_c;
    QStringList dialogs;
    // Each request signal of the window paired with the label the table expects; a request that
    // fires appends its label, so a wrong dialog or a second opening shows in the list.
    const std::pair<void (MainWindow::*)(), const char *> requests[] = {
        {&MainWindow::settingsDialogRequested, "settings"},
        {&MainWindow::portSettingsDialogRequested, "port settings"},
        {&MainWindow::profileTeachingRequested, "profile teaching"},
        {&MainWindow::captureFileOpenRequested, "capture"},
        {&MainWindow::captureFileCloseRequested, "close capture"},
        {&MainWindow::captureReplayRequested, "replay"},
        {&MainWindow::inputLenEntryRequested, "InputLen"},
        {&MainWindow::rThresholdEntryRequested, "RThreshold"},
        {&MainWindow::sThresholdEntryRequested, "SThreshold"},
        {&MainWindow::parityReplaceEntryRequested, "ParityReplace"},
        {&MainWindow::cdHoldingRequested, "CD"},
        {&MainWindow::ctsHoldingRequested, "CTS"},
        {&MainWindow::dsrHoldingRequested, "DSR"},
    };
    // The window is the context of these connections, so they end with it at cleanup.
    for (const auto &[request, dialog] : requests)
        QObject::connect(&c.window, request, &c.window,
            [&dialogs, dialog] { dialogs << QString::fromUtf8(dialog); });
    // DTR goes on, and the check mark with it.
    QObject::connect(&c.window, &MainWindow::dtrToggleRequested, &c.window, [&c, &dialogs] {
        dialogs << QStringLiteral("DTR");
        // The check mark comes from this handler, not from the click; without a handler it stays
        // off, as serviceDialogsMissing checks.
        c.window.setDtrChecked(true);
    });
    c.login.setAngemeldet(loggedIn ? -1 : 0);
    if (!operatorDoes.isEmpty()) {
        // The login the item waits for: an entry, or Escape (after a refused entry too).
        QTimer::singleShot(0, &c.loginWindow, [&c, operatorDoes] {
            if (operatorDoes != QLatin1String("escape"))
                c.typeLogin(operatorDoes);
            // A dialog still open after the entry means it was refused, as the display code is
            // without show or quit mode; Escape then ends the wait.
            if (c.loginWindow.isVisible())
                QTest::keyClick(c.loginWindow.findChild<QLineEdit *>(), Qt::Key_Escape);
        });
    }
    QAction *action = c.find<QAction>(item);
    // Items that start disabled are enabled by the port or the capture file.
    action->setEnabled(true);

    action->trigger();

    QCOMPARE(dialogs, opened.isEmpty() ? QStringList {} : QStringList {opened});
    // Only items that offer a login without waiting for it leave the dialog open: the handshake
    // entries with nobody logged in, and the profile teaching, which offers it again after a
    // cancel.
    QCOMPARE(c.loginWindow.isVisible(), loginOpen);
    if (item == QLatin1String("mnuDTREnable"))
        QCOMPARE(action->isChecked(), !opened.isEmpty());
}

// With no service dialog behind them, the items pass their login and do nothing more: no\n// login
// dialog is left open, and the check mark of DTR stays as the line is.
void TestMainWindow::serviceDialogsMissing()
{
    Core &c = *m_c;
    // Logged in, so every item's login passes and only the absence of a handler is tested.
    c.login.setAngemeldet(-1);
    for (const char *item : {"mnuOpenLog", "mnuCloseLog", "mnuSendText", "mnuEinstellungen",
             "mnuProperties", "mnuP_learn", "mnuInputLen", "mnuRThreshold", "mnuSThreshold",
             "mnuParRep", "mnuDTREnable", "mnuHCD", "mnuHCTS", "mnuHDSR"}) {
        QAction *action = c.find<QAction>(QString::fromLatin1(item));
        action->setEnabled(true);
        action->trigger();
    }
    QVERIFY(!c.loginWindow.isVisible());
    // No handler called setDtrChecked, so the click alone must not have checked the item.
    QVERIFY(!c.find<QAction>(QStringLiteral("mnuDTREnable"))->isChecked());
}

// Each row: a menu item chosen by a logged-in operator (answering the text prompts), and what
// reached the core: prompts, dial-out and port calls, logins and logouts, then the rooms left
// in call memory 1 and 2 (both held room 105 before).
void TestMainWindow::menuItemsForward_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("effects");

    const QString askRoom =
        QStringLiteral("ask Zimmer Nummer eingeben: |Zimmer-Nummer manuell eingeben");
    QTest::newRow("Paßwort ändern")
        << "mnupasswort_aendern" << QStringList {}
        << QStringList {"ask secret Bitte altes Paßwort eingeben:|Neues Paßwort vergeben",
               "say Paßwort Eingabe ist falsch !", "m1 105", "m2 105"};
    QTest::newRow("Abmelden") << "mnuAbmelden" << QStringList {}
                              << QStringList {"logged out", "m1 105", "m2 105"};
    QTest::newRow("EPSA-Anschluß öffnen")
        << "mnuOpen" << QStringList {} << QStringList {"port open", "m1 105", "m2 105"};
    QTest::newRow("Ruf manuell Line 1")
        << "Ruf_manuell_" << QStringList {"107"} << QStringList {askRoom, "m1 105 107", "m2 105"};
    QTest::newRow("Ruf manuell Line 2")
        << "Ruf_manuell2_" << QStringList {"107"} << QStringList {askRoom, "m1 105", "m2 105 107"};
    QTest::newRow("Alle Rufe löschen 1")
        << "mnu_Ruf_clear1" << QStringList {} << QStringList {"dial auflegen 1", "m1 ", "m2 105"};
    QTest::newRow("Alle Rufe löschen 2")
        << "mnu_Ruf_clear2" << QStringList {} << QStringList {"dial auflegen 2", "m1 105", "m2 "};
}

void TestMainWindow::menuItemsForward()
{
    QFETCH(QString, item);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, effects);
    Core &c = *m_c;
    // Both memories hold room 105 first, so clearing one memory shows as an empty m1 or m2 while
    // the other keeps 105.
    c.memory1.Ruf_speichern(QStringLiteral("105"), 1);
    c.memory2.Ruf_speichern(QStringLiteral("105"), 2);
    c.login.setAngemeldet(-1);
    // The fake hands out these answers in order to the text prompts; Paßwort ändern gets none, and
    // its row expects the wrong-password message.
    for (const QString &answer : answers)
        c.prompts.textAnswers.enqueue(answer);
    QStringList logins;
    // Connected through the test object with this as context; each change of the login is recorded
    // in order.
    connect(&c.login, &OperatorLogin::loginChanged, this,
        [&logins](bool in) { logins << (in ? "logged in" : "logged out"); });

    c.trigger(item);

    QStringList happened;
    for (const QString &prompt : std::as_const(c.prompts.inputPrompts))
        happened << QStringLiteral("ask ") + prompt;
    for (const QString &prompt : std::as_const(c.prompts.secretPrompts))
        happened << QStringLiteral("ask secret ") + prompt;
    for (const QString &message : std::as_const(c.prompts.messages))
        happened << QStringLiteral("say ") + message;
    for (const QString &call : std::as_const(c.dialOut.calls))
        happened << QStringLiteral("dial ") + call;
    for (const QString &event : std::as_const(c.port.events))
        happened << QStringLiteral("port ") + event;
    happened << logins << QStringLiteral("m1 ") + occupiedSlots(c.memory1)
             << QStringLiteral("m2 ") + occupiedSlots(c.memory2);
    QCOMPARE(happened, effects);
}

// The check mark shows whether the port really is open, not that the item was clicked.
void TestMainWindow::portCheckMarkFollowsPort_data()
{
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<bool>("failOpen");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("checked");
    QTest::newRow("opens") << false << false << true << true;
    QTest::newRow("closes") << true << false << true << false;
    QTest::newRow("port refuses to open") << false << true << true << false;
    QTest::newRow("login cancelled") << false << false << false << false;
}

void TestMainWindow::portCheckMarkFollowsPort()
{
    QFETCH(bool, openBefore);
    QFETCH(bool, failOpen);
    QFETCH(bool, loggedIn);
    QFETCH(bool, checked);
    Core &c = *m_c;
    // A logged-in operator opens the port beforehand for the closes row; the row's own login state
    // is set after.
    c.login.setAngemeldet(-1);
    // Open_com switches the port: one call opens it, the next closes it, as statusPanels also
    // shows.
    if (openBefore)
        c.link.Open_com();
    c.login.setAngemeldet(loggedIn ? -1 : 0);
    // The fake refuses the next open, so the check mark must stay off although the item was
    // clicked.
    c.port.failOpen = failOpen;
    if (!loggedIn) {
        // The login gate waits for the operator, who cancels.
        QTimer::singleShot(0, &c.loginWindow,
            [&c] { QTest::keyClick(c.loginWindow.findChild<QLineEdit *>(), Qt::Key_Escape); });
    }

    c.trigger(QStringLiteral("mnuOpen"));

    QCOMPARE(c.port.portOpen(), checked);
    QCOMPARE(c.find<QAction>(QStringLiteral("mnuOpen"))->isChecked(), checked);
}

void TestMainWindow::startUpFillsWindow()
{
    Core &c = *m_c;
    // A start with an empty argument list: it opens the port and adds the tray icon, as the
    // assertions below expect.
    c.lifecycle.Form_Load({});

    QCOMPARE(c.text(QStringLiteral("Text_Watchdog")), QStringLiteral("Watchdog: 0,0"));
    // Before any record the counter shows Rufzähler with no month; the month appears with the
    // first counted call.
    QCOMPARE(c.text(QStringLiteral("Rufzaehler_")), QStringLiteral("Rufzähler "));
    QVERIFY(c.find<QAction>(QStringLiteral("mnuOpen"))->isChecked());
    QCOMPARE(c.panel(QStringLiteral("Settings")),
        QStringLiteral("Einstellungen: 9600,n,8,1   Test.prf"));
    // A file can be replayed once the port is open.
    QVERIFY(c.find<QAction>(QStringLiteral("mnuSendText"))->isEnabled());
    // Exactly one tray call, the add.
    QCOMPARE(c.tray.calls, QStringList {QStringLiteral("add")});
}

// The start-up asks for the window to be centred before it is shown: it is centred when shown,
// and a move by the operator afterwards is left alone.
void TestMainWindow::centredOnceShown()
{
    Core &c = *m_c;
    c.lifecycle.Form_Load({});
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    const QPoint centre = c.window.screen()->availableGeometry().center();
    QCOMPARE(c.window.frameGeometry().center(), centre);

    c.window.move(c.window.pos() + QPoint(40, 30));
    QTRY_COMPARE(c.window.frameGeometry().center(), centre + QPoint(40, 30));
    // A short wait after the move would catch a later centring that put the window back.
    QTest::qWait(20);
    QCOMPARE(c.window.frameGeometry().center(), centre + QPoint(40, 30));
}

// A record travels from the serial line through the engine and the decoder into the window.
void TestMainWindow::recordFillsBoxesLabelsAndList()
{
    Core &c = *m_c;
    c.lifecycle.Form_Load({});
    const QString record = QStringLiteral("12 105 abcd");

    // Bytes reach the fake port as the serial line would deliver them: the selection first, the
    // record after it.
    c.port.deliver(kSelection.toLatin1());
    c.port.deliver(record.toLatin1());

    QCOMPARE(c.text(QStringLiteral("akt_Erkenn_")), QStringLiteral("12"));
    QCOMPARE(c.text(QStringLiteral("Erfaßt_")), QStringLiteral("1"));
    // The fake clock's date gives the month name Dezember.
    QCOMPARE(c.text(QStringLiteral("Rufzaehler_")), QStringLiteral("Rufzähler Dezember"));
    QCOMPARE(c.panel(QStringLiteral("Data")), record);
    // Room 105 goes into slot 0 of call memory 1, shown by its first label.
    QCOMPARE(c.find<QLabel>(QStringLiteral("Label2_0"))->text(), QStringLiteral("105"));
    // Row 0 of the list is an empty line, so the first record sits at row 1; the list shows it
    // with a leading space and the yellow background, and makes it current.
    const QModelIndex newest = c.grid()->model()->index(1, 0);
    QCOMPARE(newest.data().toString(), u' ' + record);
    QCOMPARE(newest.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 128));
    QCOMPARE(c.grid()->currentIndex().row(), 1);
}

void TestMainWindow::labelsFollowCallMemory_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("labels");
    QTest::addColumn<QString>("frame");
    QTest::newRow("call memory 1") << 1 << "Label2_"
                                   << "Rufspeicher 1";
    QTest::newRow("call memory 2") << 2 << "Label3_"
                                   << "Rufspeicher 2";
}

void TestMainWindow::labelsFollowCallMemory()
{
    QFETCH(int, line);
    QFETCH(QString, labels);
    QFETCH(QString, frame);
    Core &c = *m_c;
    CallMemory &memory = line == 1 ? c.memory1 : c.memory2;
    const auto shown = [&](const MainWindow &window) {
        QStringList texts;
        for (int slot = 0; slot < CallMemory::kSlots; ++slot)
            texts << window.findChild<QLabel *>(labels + QString::number(slot))->text();
        return texts;
    };
    // kSlots empty strings, what the labels show for an empty memory.
    const QStringList none(CallMemory::kSlots);

    memory.Ruf_speichern(QStringLiteral("101"), 1);
    // The markup entry checks that labels show stored text literally, as the plain text format
    // asserted below confirms.
    memory.Ruf_speichern(QStringLiteral("<b>102</b>"), 2);
    QStringList stored = none;
    stored[0] = QStringLiteral("101");
    stored[1] = QStringLiteral("<b>102</b>");
    QCOMPARE(shown(c.window), stored);
    QCOMPARE(c.find<QLabel>(labels + u'1')->textFormat(), Qt::PlainText);
    // A window built later shows what the memory already holds.
    QCOMPARE(shown(MainWindow(c.parts())), stored);
    QCOMPARE(
        qobject_cast<QGroupBox *>(c.find<QLabel>(labels + u'0')->parentWidget())->title(), frame);

    memory.clearSlots();
    QCOMPARE(shown(c.window), none);
}

void TestMainWindow::recordListColoursReachView_data()
{
    QTest::addColumn<Colour>("colour");
    QTest::addColumn<QColor>("background");
    QTest::newRow("none") << Colour::None << QColor();
    QTest::newRow("yellow") << Colour::Yellow << QColor(255, 255, 128);
    QTest::newRow("red") << Colour::Red << QColor(255, 128, 128);
    QTest::newRow("grey") << Colour::Grey << QColor(0xE3, 0xE3, 0xE3);
}

void TestMainWindow::recordListColoursReachView()
{
    QFETCH(Colour, colour);
    QFETCH(QColor, background);
    QAbstractItemModel *model = m_c->grid()->model();
    // The tester checks every change the model reports for consistency and fails the test through
    // QtTest.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto backgroundOf = [model](int row) {
        const QVariant brush = model->index(row, 0).data(Qt::BackgroundRole);
        // A missing brush stands for no colour and maps to an invalid QColor, which matches the
        // none row.
        return brush.isValid() ? brush.value<QBrush>().color() : QColor();
    };

    m_c->recordList.addLine(QStringLiteral("line"), colour, RecordList::Trim::No);
    // The list starts with its empty row, so one added line makes two rows.
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(0, 0).data().toString(), QString());
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("line"));
    QCOMPARE(backgroundOf(1), background);
    QVERIFY(!(model->flags(model->index(1, 0)) & Qt::ItemIsEditable));
    QCOMPARE(m_c->grid()->editTriggers(), QAbstractItemView::NoEditTriggers);

    // A colour changed afterwards reaches the view as well.
    m_c->recordList.setColour(1, Colour::Red);
    QCOMPARE(backgroundOf(1), QColor(255, 128, 128));
}

void TestMainWindow::newLineBecomesCurrentRow()
{
    QTableView *grid = m_c->grid();
    m_c->recordList.addLine(QStringLiteral("first"), Colour::Grey, RecordList::Trim::No);
    m_c->recordList.addLine(QStringLiteral("second"), Colour::Grey, RecordList::Trim::No);
    // New lines go in at row 1, below the empty top row, and become current.
    QCOMPARE(grid->currentIndex().row(), 1);
    // Row 2 now holds first, pushed down by second; the next line still makes row 1 current.
    grid->setCurrentIndex(grid->model()->index(2, 0));

    m_c->recordList.addLine(QStringLiteral("third"), Colour::Grey, RecordList::Trim::No);

    QCOMPARE(grid->currentIndex().row(), 1);
    QCOMPARE(grid->currentIndex().data().toString(), QStringLiteral("third"));
}

void TestMainWindow::statusPanels()
{
    Core &c = *m_c;
    QStringList panels;
    const auto *bar = c.find<QStatusBar>(QStringLiteral("sbrStatus"));
    // Only the direct label children, in child order, as objectName|text|toolTip; the Data panel
    // starts empty.
    for (const QLabel *panel : bar->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        panels << panel->objectName() + u'|' + panel->text() + u'|' + panel->toolTip();
    QCOMPARE(panels, (QStringList {"Status|Status:|Zustand des Kommunikationsanschlusses",
                         "Settings|Einstellungen:|Einstellungen des Kommunikationsanschlusses",
                         "Data||Empfangene Daten"}));

    c.link.Open_com();
    QCOMPARE(c.panel(QStringLiteral("Settings")),
        QStringLiteral("Einstellungen: 9600,n,8,1   Test.prf"));

    // sbrStatus_update after the settings are committed.
    c.settings.aktives_Profil = QStringLiteral("Neu.prf");
    // commit() returns true on success, and the Settings panel then shows the new profile name.
    QVERIFY(c.settingsFile.commit());
    QCOMPARE(
        c.panel(QStringLiteral("Settings")), QStringLiteral("Einstellungen: 9600,n,8,1   Neu.prf"));

    // Closed, the port keeps its settings and profile in the panel.
    c.link.Open_com();
    QCOMPARE(
        c.panel(QStringLiteral("Settings")), QStringLiteral("Einstellungen: 9600,n,8,1   Neu.prf"));

    // Whatever arrives is shown as it is, never as markup.
    c.port.deliver("<i>1");
    QCOMPARE(c.panel(QStringLiteral("Data")), QStringLiteral("<i>1"));
    QCOMPARE(c.find<QLabel>(QStringLiteral("Data"))->textFormat(), Qt::PlainText);
}

// Control bytes in the "Data" panel are written as their names.
void TestMainWindow::controlBytesByName_data()
{
    QTest::addColumn<QString>("buffer");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain text") << "12 105"
                                << "12 105";
    QTest::newRow("selection") << QStringLiteral("1\x04\x05") << "1<EOT><ENQ>";
    // Split after \x02 because a hex escape takes every hex digit that follows; written together,
    // \x0212 would be one escape.
    QTest::newRow("record frame") << QStringLiteral("\x02"
                                                    "12\x03\x0d\x0a")
                                  << "<STX>12<ETX><CR><LF>";
    // QStringLiteral keeps the embedded NUL, as its length comes from the literal's size and not
    // from the first zero.
    QTest::newRow("first and last") << QStringLiteral("\x00\x1f\x7f") << "<NUL><US><DEL>";
    // Bytes from 0x80 up and Latin-1 letters pass through unchanged.
    QTest::newRow("Latin-1 stays") << QStringLiteral("Bett ä\x80") << QStringLiteral("Bett ä\x80");
}

void TestMainWindow::controlBytesByName()
{
    QFETCH(QString, buffer);
    QFETCH(QString, shown);
    QCOMPARE(withControlNames(buffer), shown);
}

// Whatever month it is, the counter box shows "Rufzähler" and the month's name whole.
void TestMainWindow::counterShowsEveryMonth()
{
    const auto *box = m_c->find<QLineEdit>(QStringLiteral("Rufzaehler_"));
    QStyleOptionFrame option;
    option.initFrom(box);
    // The frame width is filled in before the style is asked for the contents rectangle, as it is
    // when the box is drawn.
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    const QMargins margins = box->textMargins();
    // QLineEdit keeps 2 pixels between its contents and its text on either side.
    const int room = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box).width()
                     - margins.left() - margins.right() - 4;
    // Long month names and a few short ones; each caption must fit in the room the box leaves for
    // text.
    for (const char *month :
        {"Januar", "Februar", "März", "Mai", "September", "November", "Dezember"}) {
        const QString caption = QStringLiteral("Rufzähler ") + QString::fromUtf8(month);
        QVERIFY2(box->fontMetrics().horizontalAdvance(caption) <= room, month);
    }
    // The boxes to its right follow it without overlapping it.
    const auto *Erfasst = m_c->find<QLineEdit>(QStringLiteral("Erfaßt_"));
    QVERIFY(Erfasst->geometry().left() >= box->geometry().right());
}

// The boxes that are disabled only so that nobody types into them are drawn with a contrast of
// at least 4.5:1 between their text and their background (WCAG AA), and stay disabled.
void TestMainWindow::disabledBoxesReadable_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::newRow("counter") << "Rufzaehler_"
                             << "Rufzähler September";
    QTest::newRow("calls") << "Erfaßt_"
                           << "1234";
    QTest::newRow("recognition label") << "Text1"
                                       << "Erkennungz.";
    QTest::newRow("recognition field") << "akt_Erkenn_"
                                       << "12";
}

void TestMainWindow::disabledBoxesReadable()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    auto *field = m_c->find<QLineEdit>(box);
    // Each box must stay disabled, so the operator cannot type into it.
    QVERIFY(!field->isEnabled());
    field->setText(text);
    m_c->window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_c->window));
    // Inside the frame: the background is the commonest colour, the text the one that stands
    // out most from it.
    const QImage image = field->grab().toImage().copy(field->rect().adjusted(3, 3, -3, -3));
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    // Starts at key 0 and takes any colour that occurs more often, so the result is the commonest
    // colour inside the frame.
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(background))
            background = it.key();
    }
    // Starts at 1, the lowest ratio possible, and keeps the highest contrast of any colour present
    // against the background, so anti-aliased edge pixels cannot lower it; black on white gives
    // 21.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(QColor(it.key()), QColor(background)));
    QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
}

// A port that fails is shown closed, with the loss in the "Status" panel, until the reopen
// tick has it open again.
void TestMainWindow::lostPortShowsInMenuAndStatusBar()
{
    Core &c = *m_c;
    c.lifecycle.Form_Load({});
    const auto *mnuOpen = c.find<QAction>(QStringLiteral("mnuOpen"));
    QVERIFY(mnuOpen->isChecked());

    // Set before the loss, so every reopen fails until it is cleared below.
    c.port.failOpen = true;
    c.port.lose(QStringLiteral("Eingabe-/Ausgabefehler"));
    QVERIFY(!mnuOpen->isChecked());
    QCOMPARE(
        c.panel(QStringLiteral("Status")), QStringLiteral("Status: Schnittstelle ausgefallen"));
    QCOMPARE(c.panel(QStringLiteral("Settings")),
        QStringLiteral("Einstellungen: 9600,n,8,1   Test.prf"));
    // The loss is also written into the record list as its current line, with the port's error
    // text between arrows.
    QVERIFY2(c.grid()->currentIndex().data().toString().contains(
                 QStringLiteral("---->Eingabe-/Ausgabefehler<----")),
        qPrintable(c.grid()->currentIndex().data().toString()));

    // A tick while the port still refuses leaves it closed.
    c.link.reopenTick();
    QVERIFY(!mnuOpen->isChecked());

    // The attempt after the failed one comes 2 s later.
    c.port.failOpen = false;
    // The first tick after the port accepts again still does not open it; the second does, and the
    // Status panel clears.
    c.link.reopenTick();
    QVERIFY(!mnuOpen->isChecked());
    c.link.reopenTick();
    QVERIFY(mnuOpen->isChecked());
    QCOMPARE(c.panel(QStringLiteral("Status")), QStringLiteral("Status: "));
    QCOMPARE(c.panel(QStringLiteral("Settings")),
        QStringLiteral("Einstellungen: 9600,n,8,1   Test.prf"));
}

// Each row: the window size; the record list then fills the client area from 1750 twips
// (117 px) down to the top of the status bar, its column
// 100 twips (7 px) narrower than the client area.
void TestMainWindow::resizeRule_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("atMinimum");
    QTest::newRow("as created") << QSize(668, 328) << false;
    QTest::newRow("wider and higher") << QSize(900, 500) << false;
    QTest::newRow("lower than the list needs") << QSize(668, 150) << true;
}

void TestMainWindow::resizeRule()
{
    QFETCH(QSize, size);
    QFETCH(bool, atMinimum);
    MainWindow &window = m_c->window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    window.resize(size);

    QTRY_COMPARE(window.size(), size);
    // Client height between menu bar and status bar. With bars 25 pixels high, for example, 500
    // gives 450 and a grid 333 high, while 150 gives 100, below 117, so the grid takes its minimum
    // height.
    const int aboveStatusBar =
        size.height() - window.menuBar()->height() - window.statusBar()->height();
    const int height = atMinimum ? MainWindow::kGridMinimumHeight : aboveStatusBar - 117;
    // Checks the rows themselves: a row marked atMinimum must really leave less than the minimum
    // below the list's top.
    QCOMPARE(aboveStatusBar - 117 < MainWindow::kGridMinimumHeight, atMinimum);
    QTRY_COMPARE(m_c->grid()->geometry(), QRect(0, 117, size.width(), height));
    // For the wider row the column is 900 - 7 = 893 pixels.
    QCOMPARE(m_c->grid()->columnWidth(0), size.width() - 7);
}

// Minimised, the client area has no width: the record list stays where it is, and the next
// real resize places it again.
void TestMainWindow::noClientWidthLeavesGridAlone()
{
    MainWindow &window = m_c->window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect placed = m_c->grid()->geometry();
    const int columnWidth = m_c->grid()->columnWidth(0);

    // A synthetic event with zero width, sent straight to the window without changing its real
    // size, as a minimised window reports it.
    QResizeEvent minimised(QSize(0, window.height()), window.size());
    QApplication::sendEvent(&window, &minimised);

    QCOMPARE(m_c->grid()->geometry(), placed);
    QCOMPARE(m_c->grid()->columnWidth(0), columnWidth);
    // A real resize, 40 pixels wider, places the grid again.
    window.resize(window.width() + 40, window.height());
    QTRY_COMPARE(m_c->grid()->width(), placed.width() + 40);
}

// Each row: who is logged in, the restart option, the answer to the quit question, and
// whether the window closed (the program ended), the question was asked and the login shown.
void TestMainWindow::closeButton_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<qint16>("restartOption");
    QTest::addColumn<Button>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("loginShown");
    QTest::newRow("logged out") << false << qint16(0) << Button::Yes << false << false << true;
    QTest::newRow("logged out, restart option")
        << false << qint16(1) << Button::Yes << false << false << true;
    QTest::newRow("logged in, No") << true << qint16(0) << Button::No << false << true << false;
    QTest::newRow("logged in, Cancel")
        << true << qint16(0) << Button::Cancel << false << true << false;
    QTest::newRow("logged in, Yes") << true << qint16(0) << Button::Yes << true << true << false;
    QTest::newRow("logged in, restart option")
        << true << qint16(1) << Button::No << true << false << false;
}

void TestMainWindow::closeButton()
{
    QFETCH(bool, loggedIn);
    QFETCH(qint16, restartOption);
    QFETCH(Button, answer);
    QFETCH(bool, closes);
    QFETCH(bool, asked);
    QFETCH(bool, loginShown);
    Core &c = *m_c;
    c.login.setAngemeldet(loggedIn ? -1 : 0);
    // With the restart option, a logged-in close ends the program without asking, so the queued No
    // is never used.
    c.settings.Neustart_Ein = restartOption;
    // The fake answers the next button question with this; rows that ask nothing leave it unused.
    c.prompts.buttonAnswers.enqueue(answer);
    QSignalSpy ended(&c.end, &ProgramEnd::endingBegan);
    c.window.show();

    // close() returns whether the close was accepted; a refused close leaves the window shown.
    QCOMPARE(c.window.close(), closes);

    QCOMPARE(c.window.isVisible(), !closes);
    QCOMPARE(ended.size(), closes ? 1 : 0);
    QCOMPARE(c.prompts.messages, asked ? QStringList {kQuitQuestion} : QStringList {});
    // With nobody logged in, the close is refused and the login is offered instead of the
    // question, with or without the restart option.
    QCOMPARE(c.loginWindow.isVisible(), loginShown);
}

// The close button while nobody is logged in opens the login; what the operator enters there
// decides whether the program ends.
void TestMainWindow::loginAfterRefusedClose_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<Button>("answer");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("password, Yes") << "8163" << Button::Yes << true << true << true;
    QTest::newRow("password, No") << "8163" << Button::No << false << true << true;
    QTest::newRow("service code") << "5937" << Button::No << true << false << true;
    QTest::newRow("display code") << "7395" << Button::Yes << false << false << false;
}

void TestMainWindow::loginAfterRefusedClose()
{
    QFETCH(QString, entry);
    QFETCH(Button, answer);
    QFETCH(bool, ends);
    QFETCH(bool, asked);
    QFETCH(bool, loggedIn);
    Core &c = *m_c;
    c.prompts.buttonAnswers.enqueue(answer);
    QSignalSpy ended(&c.end, &ProgramEnd::endingBegan);
    c.window.show();
    // Nobody is logged in at the start, so the close is refused and the login offered.
    QVERIFY(!c.window.close());
    QVERIFY(c.loginWindow.isVisible());

    // The password then asks the quit question and ends on Yes; the service code ends without
    // asking; the display code neither logs in nor ends.
    c.typeLogin(entry);

    QCOMPARE(ended.size(), ends ? 1 : 0);
    QCOMPARE(c.prompts.messages, asked ? QStringList {kQuitQuestion} : QStringList {});
    QCOMPARE(c.login.Angemeldet(), loggedIn);
    // A quit that goes through ends the program: the login does nothing more.
    if (!ends)
        QVERIFY(!c.loginWindow.isVisible());
    // The main window stays shown in every row, even where the ending has begun.
    QVERIFY(c.window.isVisible());
}

void TestMainWindow::loginRestoresWindow_data()
{
    QTest::addColumn<Qt::WindowState>("state");
    QTest::newRow("minimised") << Qt::WindowMinimized;
    QTest::newRow("maximised") << Qt::WindowMaximized;
}

// "show me" from the tray: the display code brings the window back without logging in.
void TestMainWindow::loginRestoresWindow()
{
    QFETCH(Qt::WindowState, state);
    Core &c = *m_c;
    c.window.show();
    c.window.setWindowState(state);
    QCOMPARE(c.window.windowState(), state);
    // Set directly, as the tray's show me item sets it before offering the login.
    c.login.setZeigen_angefragt(1);
    c.login.showDialog();

    c.typeLogin(QStringLiteral("7395"));

    QVERIFY(!c.login.Angemeldet());
    // Restored means neither state bit is left set.
    QVERIFY(!(c.window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)));
    QVERIFY(c.window.isVisible());
}

// "show me", then the service code: the program ends, and the login does nothing more after
// the quit it started; the window is not brought back.
void TestMainWindow::quitFromShowModeLeavesWindowAlone()
{
    Core &c = *m_c;
    c.window.show();
    c.window.setWindowState(Qt::WindowMinimized);
    c.login.setZeigen_angefragt(1);
    c.login.showDialog();

    c.typeLogin(QStringLiteral("5937"));

    // ending() reports that the program end has begun; the window still minimised shows the
    // restore was skipped.
    QVERIFY(c.end.ending());
    QCOMPARE(c.window.windowState(), Qt::WindowMinimized);
    // No quit question: the service code's quit goes straight through.
    QVERIFY(c.prompts.messages.isEmpty());
}

// Each row: who is logged in, the window's state, and what the operator types into the login
// dialog that "show me" shows to nobody logged in. The window ends in its normal state.
void TestMainWindow::showMe_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<Qt::WindowState>("state");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("loggedInAfter");
    QTest::newRow("logged in, minimised") << true << Qt::WindowMinimized << "" << true;
    QTest::newRow("logged in, maximised") << true << Qt::WindowMaximized << "" << true;
    QTest::newRow("nobody, display code") << false << Qt::WindowMinimized << "7395" << false;
    QTest::newRow("nobody, password") << false << Qt::WindowMaximized << "8163" << true;
}

void TestMainWindow::showMe()
{
    QFETCH(bool, loggedIn);
    QFETCH(Qt::WindowState, state);
    QFETCH(QString, entry);
    QFETCH(bool, loggedInAfter);
    Core &c = *m_c;
    c.login.setAngemeldet(loggedIn ? -1 : 0);
    c.window.show();
    c.window.setWindowState(state);

    // The first action of the tray menu is show me, as menuItems lists it.
    c.window.trayMenu()->actions().constFirst()->trigger();

    // The flag is set whoever is logged in; the login dialog appears only when nobody is.
    QCOMPARE(c.login.Zeigen_angefragt(), qint16(1));
    QCOMPARE(c.loginWindow.isVisible(), !loggedIn);
    if (!loggedIn) {
        // Nothing comes back before the login.
        QCOMPARE(c.window.windowState(), state);
        c.typeLogin(entry);
        // The login clears the flag once either entry used here is handled.
        QCOMPARE(c.login.Zeigen_angefragt(), qint16(0));
    }
    QVERIFY(!(c.window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)));
    QVERIFY(c.window.isVisible());
    QVERIFY(!c.loginWindow.isVisible());
    QCOMPARE(c.login.Angemeldet(), loggedInAfter);
    QVERIFY(!c.end.ending());
}

// Each row: the settings' list dialling of line 2, and whether the modem analysis shows
// line 2's window as well as line 1's.
void TestMainWindow::modemAnalysis_data()
{
    QTest::addColumn<qint16>("Listenwahl_2");
    QTest::addColumn<bool>("lineTwoShown");
    QTest::newRow("line 2 off") << qint16(0) << false;
    QTest::newRow("line 2 on") << qint16(1) << true;
}

void TestMainWindow::modemAnalysis()
{
    QFETCH(qint16, Listenwahl_2);
    QFETCH(bool, lineTwoShown);
    Core &c = *m_c;
    c.settings.Listenwahl_2 = Listenwahl_2;
    auto *analysis = c.find<QAction>(QStringLiteral("mnuAnalyse"));
    auto *lineOne = c.find<DialerWindow>(QStringLiteral("to_Modem_send"));
    auto *lineTwo = c.find<DialerWindow>(QStringLiteral("to_Modem_send2"));
    // Both dialer windows exist from the start, hidden, with an empty read-only terminal.
    for (const DialerWindow *window : {lineOne, lineTwo}) {
        QCOMPARE(window->windowTitle(), QStringLiteral("Modem send"));
        const auto *txtTerm = window->findChild<QPlainTextEdit *>(QStringLiteral("txtTerm"));
        QVERIFY(txtTerm->isReadOnly());
        QVERIFY(txtTerm->toPlainText().isEmpty());
        QVERIFY(!window->isVisible());
    }

    // The item is checkable and toggles: the first trigger shows the windows, the second hides
    // both.
    analysis->trigger();
    QVERIFY(analysis->isChecked());
    QVERIFY(lineOne->isVisible());
    QCOMPARE(lineTwo->isVisible(), lineTwoShown);

    analysis->trigger();
    QVERIFY(!analysis->isChecked());
    QVERIFY(!lineOne->isVisible());
    QVERIFY(!lineTwo->isVisible());
}

// Closing line 2's window only hides it; closing line 1's ends CAPI and the program at once,
// with nobody logged in and no question.
void TestMainWindow::closingDialerWindows()
{
    Core &c = *m_c;
    c.settings.Listenwahl_2 = 1;
    c.window.show();
    c.find<QAction>(QStringLiteral("mnuAnalyse"))->trigger();
    auto *lineOne = c.find<DialerWindow>(QStringLiteral("to_Modem_send"));
    auto *lineTwo = c.find<DialerWindow>(QStringLiteral("to_Modem_send2"));
    QSignalSpy release(&c.lifecycle, &Lifecycle::lineOneReleaseRequested);

    lineTwo->close();
    QVERIFY(!lineTwo->isVisible());
    QVERIFY(!c.end.ending());
    QCOMPARE(release.size(), 0);

    // Nobody is logged in here, yet the ending begins at once, with neither the login dialog nor
    // the quit question.
    lineOne->close();
    QCOMPARE(release.size(), 1);
    QVERIFY(c.end.ending());
    QVERIFY(!c.loginWindow.isVisible());
    QVERIFY(c.prompts.messages.isEmpty());
}

TELVARIN_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
