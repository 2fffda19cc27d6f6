#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "gui/LoginWindow.h"
#include "gui/MainWindow.h"
#include "intake/ActiveProfile.h"
#include "intake/CallMemory.h"
#include "intake/CallMemoryCommands.h"
#include "intake/Decoder.h"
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
#include "support/ShortProfile.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

Q_DECLARE_METATYPE(OperatorPrompts::Button)
Q_DECLARE_METATYPE(RecordList::Colour)

namespace {

using Button = OperatorPrompts::Button;
using Colour = RecordList::Colour;

const QString kQuitQuestion =
    QStringLiteral("Soll Telvarin wirklich beenden werden? \n"
                   "Ein Datenaufnahme ist damit nicht mehr gewährleistet.");
const QString kSelection = QStringLiteral("\x04\x31\x05\x32\x05"); // EOT "1" ENQ "2" ENQ

// The whole program as its composition root builds it, with fakes for the serial port, the
// operator's answers, the clock (11.12.2026) and the dial-out lines, in a temporary program
// directory. The password is 8163, rooms 1 to 499 are accepted, the active profile "Test.prf".
struct Core
{
    explicit Core(SettingsStore &store, LoginCodes &codes)
        : login({settings, settingsFile, codes, prompts, loginWindow, end, 1000})
        , lifecycle({dir.path(), settings, settingsFile, profile, memory1, memory2, engine, link,
              port, decoder, protocol, store, prompts, login, clock, end})
        , window(parts())
    {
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
        QObject::connect(&login, &OperatorLogin::quitRequested, &lifecycle,
            [this] { lifecycle.Form_QueryUnload(Lifecycle::ByProgram); });
    }

    MainWindow::Parts parts()
    {
        return {recordList, memory1, memory2, decoder, engine, link, settingsFile, memoryCommands,
            login, lifecycle};
    }

    template<typename T> T *find(const QString &name) const { return window.findChild<T *>(name); }
    QString text(const QString &box) const { return find<QLineEdit>(box)->text(); }
    QString panel(const QString &key) const { return find<QLabel>(key)->text(); }
    QTableView *grid() const { return find<QTableView>(QStringLiteral("Grid")); }
    void trigger(const QString &item) const { find<QAction>(item)->trigger(); }
    void typeLogin(const QString &entry)
    {
        auto *box = loginWindow.findChild<QLineEdit *>(QStringLiteral("txtPassword"));
        QTest::keyClicks(box, entry);
        QTest::keyClick(box, Qt::Key_Return);
    }

    QTemporaryDir dir;
    FakeClock clock;
    FakePrompts prompts;
    Settings settings;
    TextTable table;
    SettingsFile settingsFile {dir.path(), settings, table};
    ActiveProfile profile {dir.path(), settings};
    CallMemory memory1;
    CallMemory memory2;
    RecordList recordList;
    ProtocolFiles protocol {dir.path(), clock};
    FakeDialOut dialOut;
    FakeSerialPort port;
    CallStatistics statistics;
    Decoder decoder {{profile.values(), settings, table, memory1, memory2, dialOut, protocol,
        recordList, clock, prompts, statistics}};
    ReceiveEngine engine {{port, profile.values(), settings, decoder}};
    LoginWindow loginWindow;
    ProgramEnd end;
    OperatorLogin login;
    SerialLink link {{port, engine, settings, prompts, login, recordList}};
    CallMemoryCommands memoryCommands {
        dir.path(), memory1, memory2, {prompts, login, dialOut, settings}};
    Lifecycle lifecycle;
    MainWindow window;
};

QString occupiedSlots(const CallMemory &memory)
{
    QStringList rooms;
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
    void menuBar();
    void menuItemsForward_data();
    void menuItemsForward();
    void portCheckMarkFollowsPort_data();
    void portCheckMarkFollowsPort();
    void startUpFillsWindow();
    void recordFillsBoxesLabelsAndList();
    void labelsFollowCallMemory_data();
    void labelsFollowCallMemory();
    void recordListColoursReachView_data();
    void recordListColoursReachView();
    void newLineBecomesCurrentRow();
    void statusPanels();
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

private:
    FakeSettingsStore m_store;
    std::unique_ptr<LoginCodes> m_codes;
    std::unique_ptr<Core> m_c;
};

void TestMainWindow::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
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
    QCoreApplication::setApplicationVersion(version);
    const MainWindow window(m_c->parts());
    QCoreApplication::setApplicationVersion(QString());
    QCOMPARE(window.windowTitle(), title);
    QCOMPARE(window.size(), QSize(668, 328));
}

void TestMainWindow::menuBar()
{
    QStringList shown;
    for (const QAction *menu : m_c->window.menuBar()->actions()) {
        shown << menu->text();
        for (const QAction *item : menu->menu()->actions()) {
            QString line = QStringLiteral("  %1 (%2)").arg(item->text(), item->objectName());
            if (item->isCheckable())
                line += QStringLiteral(" checkable");
            if (!item->isEnabled() || !item->isVisible())
                line += QStringLiteral(" unavailable");
            shown << line;
        }
    }
    const QStringList expected {
        QStringLiteral("&Datei"),
        QStringLiteral("  Paßwort ändern (mnupasswort_aendern)"),
        QStringLiteral("  Abmelden (mnuAbmelden)"),
        QStringLiteral("&Anschluß"),
        QStringLiteral("  EPSA-Anschluß ö&ffnen (mnuOpen) checkable"),
        QStringLiteral("&Rufspeicher1"),
        QStringLiteral("  Ruf manuell eingeben Line 1 (Ruf_manuell_)"),
        QStringLiteral("  Alle Rufe löschen (mnu_Ruf_clear1)"),
        QStringLiteral("&Rufspeicher2"),
        QStringLiteral("  Ruf manuell eingeben Line 2 (Ruf_manuell2_)"),
        QStringLiteral("  Alle Rufe löschen (mnu_Ruf_clear2)"),
    };
    QCOMPARE(shown, expected);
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
        << QStringList {"ask Bitte altes Paßwort eingeben:|Neues Paßwort vergeben",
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
        << "mnu_Ruf_clear1" << QStringList {}
        << QStringList {"dial auflegen 1", "dial save 1", "m1 ", "m2 105"};
    QTest::newRow("Alle Rufe löschen 2")
        << "mnu_Ruf_clear2" << QStringList {}
        << QStringList {"dial auflegen 2", "dial save 2", "m1 105", "m2 "};
}

void TestMainWindow::menuItemsForward()
{
    QFETCH(QString, item);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, effects);
    Core &c = *m_c;
    c.memory1.Ruf_speichern(QStringLiteral("105"));
    c.memory2.Ruf_speichern(QStringLiteral("105"));
    c.login.setAngemeldet(-1);
    for (const QString &answer : answers)
        c.prompts.textAnswers.enqueue(answer);
    QStringList logins;
    connect(&c.login, &OperatorLogin::loginChanged, this,
        [&logins](bool in) { logins << (in ? "logged in" : "logged out"); });

    c.trigger(item);

    QStringList happened;
    for (const QString &prompt : std::as_const(c.prompts.inputPrompts))
        happened << QStringLiteral("ask ") + prompt;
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
    c.login.setAngemeldet(-1);
    if (openBefore)
        c.link.Open_com();
    c.login.setAngemeldet(loggedIn ? -1 : 0);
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
    c.lifecycle.Form_Load({});

    QCOMPARE(c.text(QStringLiteral("Text_Watchdog")), QStringLiteral("Watchdog: 0,0"));
    QCOMPARE(c.text(QStringLiteral("Rufzaehler_")), QStringLiteral("Rufzähler "));
    QVERIFY(c.find<QAction>(QStringLiteral("mnuOpen"))->isChecked());
    QCOMPARE(c.panel(QStringLiteral("Settings")),
        QStringLiteral("Einstellungen: 9600,n,8,1   Test.prf"));
    QCOMPARE(c.window.frameGeometry().center(), c.window.screen()->availableGeometry().center());
}

// A record travels from the serial line through the engine and the decoder into the window.
void TestMainWindow::recordFillsBoxesLabelsAndList()
{
    Core &c = *m_c;
    c.lifecycle.Form_Load({});
    const QString record = QStringLiteral("12 105 abcd");

    c.port.deliver(kSelection.toLatin1());
    c.port.deliver(record.toLatin1());

    QCOMPARE(c.text(QStringLiteral("akt_Erkenn_")), QStringLiteral("12"));
    QCOMPARE(c.text(QStringLiteral("Erfaßt_")), QStringLiteral("1"));
    QCOMPARE(c.text(QStringLiteral("Rufzaehler_")), QStringLiteral("Rufzähler Dezember"));
    QCOMPARE(c.panel(QStringLiteral("Data")), record);
    QCOMPARE(c.find<QLabel>(QStringLiteral("Label2_0"))->text(), QStringLiteral("105"));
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
    const QStringList none(CallMemory::kSlots);

    memory.Ruf_speichern(QStringLiteral("101"));
    memory.Ruf_speichern(QStringLiteral("<b>102</b>"));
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
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto backgroundOf = [model](int row) {
        const QVariant brush = model->index(row, 0).data(Qt::BackgroundRole);
        return brush.isValid() ? brush.value<QBrush>().color() : QColor();
    };

    m_c->recordList.addLine(QStringLiteral("line"), colour, RecordList::Trim::No);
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
    QCOMPARE(grid->currentIndex().row(), 1);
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
    QVERIFY(c.settingsFile.commit());
    QCOMPARE(
        c.panel(QStringLiteral("Settings")), QStringLiteral("Einstellungen: 9600,n,8,1   Neu.prf"));

    c.link.Open_com();
    QCOMPARE(c.panel(QStringLiteral("Settings")), QStringLiteral("Einstellungen: "));

    // Whatever arrives is shown as it is, never as markup.
    c.port.deliver("<i>1");
    QCOMPARE(c.panel(QStringLiteral("Data")), QStringLiteral("<i>1"));
    QCOMPARE(c.find<QLabel>(QStringLiteral("Data"))->textFormat(), Qt::PlainText);
}

// A port that fails is shown closed, with the loss in the "Status" panel, until the reopen
// tick has it open again.
void TestMainWindow::lostPortShowsInMenuAndStatusBar()
{
    Core &c = *m_c;
    c.lifecycle.Form_Load({});
    const auto *mnuOpen = c.find<QAction>(QStringLiteral("mnuOpen"));
    QVERIFY(mnuOpen->isChecked());

    c.port.failOpen = true;
    c.port.lose(QStringLiteral("Eingabe-/Ausgabefehler"));
    QVERIFY(!mnuOpen->isChecked());
    QCOMPARE(
        c.panel(QStringLiteral("Status")), QStringLiteral("Status: Schnittstelle ausgefallen"));
    QCOMPARE(c.panel(QStringLiteral("Settings")), QStringLiteral("Einstellungen: "));
    QVERIFY2(c.grid()->currentIndex().data().toString().contains(
                 QStringLiteral("---->Eingabe-/Ausgabefehler<----")),
        qPrintable(c.grid()->currentIndex().data().toString()));

    c.link.reopenTick();
    QVERIFY(!mnuOpen->isChecked());

    c.port.failOpen = false;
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
    const int aboveStatusBar =
        size.height() - window.menuBar()->height() - window.statusBar()->height();
    const int height = atMinimum ? MainWindow::kGridMinimumHeight : aboveStatusBar - 117;
    QCOMPARE(aboveStatusBar - 117 < MainWindow::kGridMinimumHeight, atMinimum);
    QTRY_COMPARE(m_c->grid()->geometry(), QRect(0, 117, size.width(), height));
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

    QResizeEvent minimised(QSize(0, window.height()), window.size());
    QApplication::sendEvent(&window, &minimised);

    QCOMPARE(m_c->grid()->geometry(), placed);
    QCOMPARE(m_c->grid()->columnWidth(0), columnWidth);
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
    c.settings.Neustart_Ein = restartOption;
    c.prompts.buttonAnswers.enqueue(answer);
    QSignalSpy ended(&c.end, &ProgramEnd::endingBegan);
    c.window.show();

    QCOMPARE(c.window.close(), closes);

    QCOMPARE(c.window.isVisible(), !closes);
    QCOMPARE(ended.size(), closes ? 1 : 0);
    QCOMPARE(c.prompts.messages, asked ? QStringList {kQuitQuestion} : QStringList {});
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
    QVERIFY(!c.window.close());
    QVERIFY(c.loginWindow.isVisible());

    c.typeLogin(entry);

    QCOMPARE(ended.size(), ends ? 1 : 0);
    QCOMPARE(c.prompts.messages, asked ? QStringList {kQuitQuestion} : QStringList {});
    QCOMPARE(c.login.Angemeldet(), loggedIn);
    // A quit that goes through ends the program: the login does nothing more.
    if (!ends)
        QVERIFY(!c.loginWindow.isVisible());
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
    c.login.setZeigen_angefragt(1);
    c.login.showDialog();

    c.typeLogin(QStringLiteral("7395"));

    QVERIFY(!c.login.Angemeldet());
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

    QVERIFY(c.end.ending());
    QCOMPARE(c.window.windowState(), Qt::WindowMinimized);
    QVERIFY(c.prompts.messages.isEmpty());
}

TELVARIN_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
