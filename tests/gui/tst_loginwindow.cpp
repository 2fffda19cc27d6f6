/*
 * Tests the operator login dialog together with the real OperatorLogin behind it. Each test builds
 * a fresh LoginFixture, opens the dialog through the login, and types or clicks into it with
 * QTest. It then reads the login's flags and signals, the prompts recorded by FakePrompts, and the
 * dialog's widgets. The dialog only reports OK, Abbrechen and the window's close button through
 * its three signals. What those lead to (refusal, login, quitting or restoring the main window) is
 * decided by the login slots they are connected to. Tests of a waiting gate queue a zero-delay
 * timer that acts on the dialog while the gate waits.
 */
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeSettingsStore.h"
#include "gui/LoginWindow.h"
#include "supervision/LoginCodes.h"
#include "supervision/OperatorLogin.h"
#include "supervision/ProgramEnd.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Compared character for character with the messages FakePrompts recorded, so any change to the
// wording or punctuation of the refusal fails the modes and focus tests.
const QString kWrongEntry =
    QStringLiteral("Ungültiges Kennwort. Bitte versuchen Sie es noch einmal!");

// The login dialog and the real login behind it, wired as the program wires them; the
// password is 8163, the service code 5937 and the display code 7395 (the store's factory codes).
struct LoginFixture
{
    // Members are built in declaration order, not in the order of this list: dir exists before
    // settingsFile asks for its path, and prompts, window and end exist before login is given
    // them.
    LoginFixture(SettingsStore &store, LoginCodes &codes)
        : settingsFile(dir.path(), settings, table, store)
        , login({settings, settingsFile, codes, prompts, window, end, 1000})
    {
        // Set after construction but before any test types, so the entry 8163 matches the password
        // by the time Enter is pressed.
        settings.Passwort = QStringLiteral("8163");
        // The dialog's OK, Abbrechen and close-button signals reach the login only through these
        // three connections, each to its own slot.
        QObject::connect(&window, &LoginWindow::okClicked, &login, &OperatorLogin::cmdOK_Click);
        QObject::connect(
            &window, &LoginWindow::cancelClicked, &login, &OperatorLogin::cmdCancel_Click);
        QObject::connect(
            &window, &LoginWindow::closedByWindow, &login, &OperatorLogin::dialogClosed);
    }

    // Widgets are found by object name, so the names txtPassword, cmdOK and cmdCancel in the
    // dialog are part of what these tests rely on.
    QLineEdit *box() const { return window.findChild<QLineEdit *>(QStringLiteral("txtPassword")); }
    QPushButton *button(const char *name) const
    {
        return window.findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // Types the entry into the password box and presses Enter.
    void enter(const QString &entry)
    {
        // The characters go to the box one by one and Return is sent to the same box rather than
        // clicking OK, as an operator pressing Enter would.
        QTest::keyClicks(box(), entry);
        QTest::keyClick(box(), Qt::Key_Return);
    }

    // Declared first, so it is destroyed last: the temporary program directory outlives
    // settingsFile, and QTemporaryDir removes the directory when it goes.
    QTemporaryDir dir;
    Settings settings;
    TextTable table;
    SettingsFile settingsFile;
    FakePrompts prompts;
    LoginWindow window;
    ProgramEnd end;
    // Declared last because it takes references to settings, settingsFile, prompts, window and
    // end, which must already be built.
    OperatorLogin login;
};

} // namespace

class TestLoginWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dialogFrame();
    void entryEchoesStars();
    void wrongEntryGivesTheFocusBack();
    void modes_data();
    void modes();
    void cancel_data();
    void cancel();
    void reopeningKeepsEntryAndPlace_data();
    void reopeningKeepsEntryAndPlace();
    void closeButtonIsNotACancel_data();
    void closeButtonIsNotACancel();
    void waitingGateReturns_data();
    void waitingGateReturns();

private:
    // Shared by every test: initTestCase fills it once and each fixture reuses the LoginCodes made
    // from it.
    FakeSettingsStore m_store;
    std::unique_ptr<LoginCodes> m_codes;
    // Rebuilt by init and destroyed by cleanup around each test function and each data row, so no
    // entry, flag, position or recorded prompt carries over.
    std::unique_ptr<LoginFixture> m_f;
};

void TestLoginWindow::initTestCase()
{
    // The store is filled before LoginCodes is built from it, giving the service code 5937 and the
    // display code 7395 the fixture relies on.
    m_store.values = {{QStringLiteral("Anmeldung/Servicecode"), QStringLiteral("5937")},
        {QStringLiteral("Anmeldung/Anzeigecode"), QStringLiteral("7395")}};
    m_codes = std::make_unique<LoginCodes>(m_store);
}

void TestLoginWindow::init()
{
    m_f = std::make_unique<LoginFixture>(m_store, *m_codes);
}

void TestLoginWindow::cleanup()
{
    m_f.reset();
}

void TestLoginWindow::dialogFrame()
{
    LoginWindow &window = m_f->window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Telvarin Anmeldung"));
    // Equal minimum and maximum sizes fix the dialog at 283 by 106 pixels; the operator cannot
    // resize it.
    QCOMPARE(window.minimumSize(), QSize(283, 106));
    QCOMPARE(window.maximumSize(), QSize(283, 106));
    // A tool window stays out of the task bar; no minimise or maximise button.
    QCOMPARE(window.windowType(), Qt::Tool);
    const Qt::WindowFlags buttons = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    // Masking with both hints fails if either bit is set.
    QVERIFY(!(window.windowFlags() & buttons));

    const auto *label = window.findChild<QLabel *>();
    QCOMPARE(label->text(), QStringLiteral("&Passwort:"));
    // With the box as buddy, the label's P accelerator moves the focus into the password box.
    QCOMPARE(label->buddy(), m_f->box());
    QCOMPARE(m_f->button("cmdOK")->text(), QStringLiteral("OK"));
    QVERIFY(m_f->button("cmdOK")->isDefault());
    QCOMPARE(m_f->button("cmdCancel")->text(), QStringLiteral("Abbrechen"));

    // Modeless and centred on the screen.
    m_f->login.showDialog();
    QVERIFY(window.isVisible());
    QVERIFY(!window.isModal());
    // No modal widget may be active at all, so the rest of the program stays usable while the
    // login is open.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // The frame geometry includes the window decoration, and the screen's available geometry
    // excludes task bars, so the whole outer window is centred in the usable area.
    QCOMPARE(window.frameGeometry().center(), window.screen()->availableGeometry().center());
}

void TestLoginWindow::entryEchoesStars()
{
    m_f->login.showDialog();
    // The letter shows that any character is taken; the box shows one star for each of the four
    // characters while passwordText returns them unmasked.
    QTest::keyClicks(m_f->box(), QStringLiteral("81a3"));
    QCOMPARE(m_f->box()->echoMode(), QLineEdit::Password);
    QCOMPARE(m_f->box()->displayText(), QStringLiteral("****"));
    QCOMPARE(m_f->window.passwordText(), QStringLiteral("81a3"));
}

// The message box of a wrong entry leaves another window active (the main window, under a
// window manager): once it is acknowledged, the login is the active window again, with its
// entry selected, so that the password typed anew replaces it.
void TestLoginWindow::wrongEntryGivesTheFocusBack()
{
    QWidget main;
    main.show();
    m_f->login.showDialog();
    QTRY_COMPARE(QApplication::activeWindow(), &m_f->window);
    // Runs while the message box is being answered: it activates the other window and waits until
    // that has really happened, so that the test can show the login takes activation back
    // afterwards.
    m_f->prompts.whileAsked = [&main] {
        main.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &main);
    };
    m_f->enter(QStringLiteral("1234"));
    QCOMPARE(m_f->prompts.messages, QStringList {kWrongEntry});
    // Polled, because activating a window goes through the window system and is not immediate.
    QTRY_COMPARE(QApplication::activeWindow(), &m_f->window);
    QTRY_VERIFY(m_f->box()->hasFocus());
    // Typing into whatever has focus proves the focus is really in the box; getting 8163 rather
    // than 12348163 proves the wrong entry was selected and replaced.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("8163"));
    QCOMPARE(m_f->window.passwordText(), QStringLiteral("8163"));
}

// Each row: why the dialog was opened, what the operator types before Enter, and the outcome.
// "refused" means the wrong-entry message and the dialog kept open with its flags.
void TestLoginWindow::modes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<bool>("restores");
    QTest::addColumn<bool>("refused");

    // Service and display codes count only in show or quit mode; in plain mode they are refused
    // like any wrong entry. For example, show with the service code expects a login, one quit
    // request and one restore request.
    QTest::newRow("plain, password") << "plain"
                                     << "8163" << true << false << false << false;
    QTest::newRow("plain, service code") << "plain"
                                         << "5937" << false << false << false << true;
    QTest::newRow("plain, display code") << "plain"
                                         << "7395" << false << false << false << true;
    QTest::newRow("plain, wrong") << "plain"
                                  << "816" << false << false << false << true;
    QTest::newRow("show, password") << "show"
                                    << "8163" << true << false << true << false;
    QTest::newRow("show, service code") << "show"
                                        << "5937" << true << true << true << false;
    QTest::newRow("show, display code") << "show"
                                        << "7395" << false << false << true << false;
    QTest::newRow("show, wrong") << "show"
                                 << "81634" << false << false << false << true;
    QTest::newRow("quit, password") << "quit"
                                    << "8163" << true << true << false << false;
    QTest::newRow("quit, service code") << "quit"
                                        << "5937" << true << true << false << false;
    QTest::newRow("quit, display code") << "quit"
                                        << "7395" << false << true << false << false;
    QTest::newRow("quit, empty") << "quit"
                                 << "" << false << false << false << true;
}

void TestLoginWindow::modes()
{
    QFETCH(QString, mode);
    QFETCH(QString, entry);
    QFETCH(bool, loggedIn);
    QFETCH(bool, quits);
    QFETCH(bool, restores);
    QFETCH(bool, refused);

    OperatorLogin &login = m_f->login;
    // The flags use 1 for show and -1 for quit, and 0 for neither, as the setters and getters here
    // receive and return them.
    const qint16 zeigen = mode == QLatin1String("show") ? 1 : 0;
    const qint16 beenden = mode == QLatin1String("quit") ? -1 : 0;
    login.setZeigen_angefragt(zeigen);
    login.setBeenden_angefragt(beenden);
    QSignalSpy quit(&login, &OperatorLogin::quitRequested);
    QSignalSpy restore(&login, &OperatorLogin::restoreWindowRequested);
    login.showDialog();

    m_f->enter(entry);

    QCOMPARE(login.Angemeldet(), loggedIn);
    QCOMPARE(quit.size(), quits ? 1 : 0);
    QCOMPARE(restore.size(), restores ? 1 : 0);
    // A refused entry keeps the dialog open and both flags as they were set; every accepted
    // outcome in the table hides the dialog and clears both flags to 0.
    QCOMPARE(m_f->window.isVisible(), refused);
    QCOMPARE(login.Zeigen_angefragt(), refused ? zeigen : qint16(0));
    QCOMPARE(login.Beenden_angefragt(), refused ? beenden : qint16(0));
    if (refused) {
        QCOMPARE(m_f->prompts.messages, QStringList {kWrongEntry});
        QCOMPARE(m_f->prompts.titles, QStringList {QStringLiteral("Anmeldung")});
        // The refused entry stays in the box, wholly selected, so the next typing replaces it.
        QCOMPARE(m_f->box()->text(), entry);
        QCOMPARE(m_f->box()->selectedText(), entry);
        QTRY_VERIFY(m_f->box()->hasFocus());
    } else {
        QVERIFY(m_f->prompts.messages.isEmpty());
        // Accepted outcomes empty the box, so the next opening starts blank.
        QVERIFY(m_f->box()->text().isEmpty());
    }
}

void TestLoginWindow::cancel_data()
{
    QTest::addColumn<bool>("escapeKey");
    QTest::newRow("Escape key") << true;
    QTest::newRow("Abbrechen button") << false;
}

void TestLoginWindow::cancel()
{
    QFETCH(bool, escapeKey);
    OperatorLogin &login = m_f->login;
    // All three flags are set beforehand, so clearing them is shown from a state where each was
    // set; -1 stands for logged in, as Angemeldet() then compares equal to true.
    login.setAngemeldet(-1);
    login.setZeigen_angefragt(1);
    login.setBeenden_angefragt(-1);
    login.showDialog();
    // A partial entry shows that cancelling also empties the box.
    QTest::keyClicks(m_f->box(), QStringLiteral("81"));

    if (escapeKey)
        QTest::keyClick(m_f->box(), Qt::Key_Escape);
    else
        QTest::mouseClick(m_f->button("cmdCancel"), Qt::LeftButton);

    // Cancelling logs out an operator who was logged in.
    QVERIFY(!login.Angemeldet());
    QCOMPARE(login.Zeigen_angefragt(), qint16(0));
    QCOMPARE(login.Beenden_angefragt(), qint16(0));
    QVERIFY(!m_f->window.isVisible());
    QVERIFY(m_f->box()->text().isEmpty());
    QVERIFY(m_f->prompts.messages.isEmpty());
}

// Each row: what shows the dialog again while the operator is typing into it. The entry and the
// place the operator moved the dialog to stay.
void TestLoginWindow::reopeningKeepsEntryAndPlace_data()
{
    QTest::addColumn<QString>("opener");
    QTest::newRow("a command that does not wait") << "no wait";
    QTest::newRow("a second gate") << "gate";
    QTest::newRow("show me") << "show me";
}

void TestLoginWindow::reopeningKeepsEntryAndPlace()
{
    QFETCH(QString, opener);
    OperatorLogin &login = m_f->login;
    login.showDialog();
    // Waits until the dialog is on screen, so its position is settled before the move.
    QVERIFY(QTest::qWaitForWindowExposed(&m_f->window));
    QTest::keyClicks(m_f->box(), QStringLiteral("81"));
    const QPoint moved = m_f->window.pos() + QPoint(25, 15);
    m_f->window.move(moved);
    // Polled, because a move reaches the window system asynchronously.
    QTRY_COMPARE(m_f->window.pos(), moved);

    if (opener == QLatin1String("gate")) {
        // Fires while ensureLoggedIn waits: the 81 typed before is still there, and 63 completes
        // it to the password 8163, so the gate returns true.
        QTimer::singleShot(0, &m_f->window, [this] {
            QCOMPARE(m_f->box()->text(), QStringLiteral("81"));
            m_f->enter(QStringLiteral("63"));
        });
        QVERIFY(login.ensureLoggedIn());
    } else if (opener == QLatin1String("show me")) {
        // Both of these return false straight away and leave the open dialog as it was, with its
        // entry and its new position.
        QVERIFY(!login.mnu_Showme_Click());
    } else {
        QVERIFY(!login.loggedInOrOfferLogin());
    }

    // In the gate case the successful login has closed the dialog, so only the other openers are
    // checked for the kept entry and position.
    if (opener != QLatin1String("gate")) {
        QVERIFY(m_f->window.isVisible());
        QCOMPARE(m_f->box()->text(), QStringLiteral("81"));
        QCOMPARE(m_f->window.pos(), moved);
    }
}

void TestLoginWindow::closeButtonIsNotACancel_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("operator logged in") << true;
    QTest::newRow("nobody logged in") << false;
}

void TestLoginWindow::closeButtonIsNotACancel()
{
    QFETCH(bool, loggedIn);
    OperatorLogin &login = m_f->login;
    // Non-zero flags show that the close button leaves the login state and both flags untouched,
    // unlike Abbrechen in cancel.
    login.setAngemeldet(loggedIn ? -1 : 0);
    login.setZeigen_angefragt(1);
    login.setBeenden_angefragt(-1);
    QSignalSpy gone(&login, &OperatorLogin::dialogGone);
    QSignalSpy ok(&m_f->window, &LoginWindow::okClicked);
    QSignalSpy cancelled(&m_f->window, &LoginWindow::cancelClicked);
    login.showDialog();
    QTest::keyClicks(m_f->box(), QStringLiteral("8163"));

    // True when the close is accepted; even with the right password typed, the close goes to
    // dialogGone, not through okClicked or cancelClicked.
    QVERIFY(m_f->window.close());

    QVERIFY(!m_f->window.isVisible());
    QCOMPARE(gone.size(), 1);
    QCOMPARE(ok.size(), 0);
    QCOMPARE(cancelled.size(), 0);
    QCOMPARE(login.Angemeldet(), loggedIn);
    QCOMPARE(login.Zeigen_angefragt(), qint16(1));
    QCOMPARE(login.Beenden_angefragt(), qint16(-1));
    // The next opening starts with an empty box.
    login.showDialog();
    QVERIFY(m_f->box()->text().isEmpty());
}

// Each row: how the operator ends a login that a protected command is waiting for.
void TestLoginWindow::waitingGateReturns_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("password and Enter") << "enter" << true;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("window close button") << "close" << false;
}

void TestLoginWindow::waitingGateReturns()
{
    QFETCH(QString, how);
    QFETCH(bool, loggedIn);
    // Queued with zero delay, this runs only once passGate is waiting; with the window as context
    // it is dropped if the window is destroyed first.
    QTimer::singleShot(0, &m_f->window, [this, how] {
        if (how == QLatin1String("enter"))
            m_f->enter(QStringLiteral("8163"));
        else if (how == QLatin1String("escape"))
            QTest::keyClick(m_f->box(), Qt::Key_Escape);
        else
            m_f->window.close();
    });

    // passGate returns only after the dialog has been ended, whichever of the three ways was used.
    QCOMPARE(m_f->login.passGate(),
        loggedIn ? LoginGate::Outcome::LoggedIn : LoginGate::Outcome::NotLoggedIn);

    QCOMPARE(m_f->login.Angemeldet(), loggedIn);
    QVERIFY(!m_f->window.isVisible());
}

TELVARIN_TEST_MAIN(TestLoginWindow)
#include "tst_loginwindow.moc"
