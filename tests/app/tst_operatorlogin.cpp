/*
 * Drives OperatorLogin through fakes. FakeLoginDialog carries the window's open state, entered
 * text and open count, and FakePrompts records messages, titles and input prompts and hands out
 * queued text answers. init gives each test fresh settings with a known password, a SettingsFile
 * in a new temporary directory and a new OperatorLogin. All of them are bound by reference through
 * one Services value. The tests cover which entry logs in under which pending request, which
 * signals fire, when the show and quit flags go back to 0, the password change dialogue and the
 * storage of secrets as hashes only.
 */
#include "app/LoginCodes.h"
#include "app/OperatorLogin.h"
#include "common/PasswordHash.h"
#include "config/SettingsFile.h"
#include "fakes/FakeLoginDialog.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeSettingsStore.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

class TestOperatorLogin : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void loginModes_data();
    void loginModes();
    void wrongEntryKeepsDialogAndFlags();
    void cancelLogsOutAndClearsFlags();
    void gateWaitsWithEventsRunning();
    void gateReturnsWhenDialogClosedByWindow();
    void passwordChange_data();
    void passwordChange();
    void secretsAreStoredHashed();
    void plainPasswordFromOlderFileStillLogsIn();

private:
    // Marks the dialog open before pressing OK, so that m_dialog.open shows afterwards whether the
    // login closed the window (accepted) or left it open (refused).
    void enter(const QString &text)
    {
        m_dialog.open = true;
        m_dialog.text = text;
        m_login->cmdOK_Click();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Bound by reference into m_file and m_login. init assigns it a new value and never replaces
    // the object, so those references stay valid.
    Settings m_settings;
    TextTable m_table;
    // Never reset by init. LoginCodes, kept across tests, stores its codes here, and
    // secretsAreStoredHashed reads them back under the Anmeldung section.
    FakeSettingsStore m_store;
    FakePrompts m_prompts;
    FakeLoginDialog m_dialog;
    std::unique_ptr<SettingsFile> m_file;
    std::unique_ptr<LoginCodes> m_codes;
    std::unique_ptr<OperatorLogin> m_login;
};

void TestOperatorLogin::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = Settings();
    m_settings.Passwort = QStringLiteral("8163");
    m_prompts = FakePrompts();
    m_dialog = FakeLoginDialog();
    m_file = std::make_unique<SettingsFile>(m_dir->path(), m_settings, m_table);
    if (!m_codes)
        m_codes = std::make_unique<LoginCodes>(m_store); // hashing is slow: once for all tests
    // Rebuilt for each test, so the request flags and the login state start cleared. It is built
    // only after m_file and m_codes exist, because Services binds them by reference.
    m_login = std::make_unique<OperatorLogin>(
        OperatorLogin::Services {m_settings, *m_file, *m_codes, m_prompts, m_dialog});
}

void TestOperatorLogin::loginModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("quit");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<bool>("refused");
    // The pending request decides what each entry does. With no request, only the password logs
    // in. After a show request the service code logs in, quits and restores the window, while the
    // display code only restores it. After a quit request every known entry quits, and only the
    // display code leaves the operator logged out. Unknown entries are refused.
    QTest::newRow("plain, password") << "plain"
                                     << "8163" << true << false << false << false;
    QTest::newRow("plain, service code") << "plain"
                                         << "5937" << false << false << false << true;
    QTest::newRow("plain, display code") << "plain"
                                         << "7395" << false << false << false << true;
    QTest::newRow("plain, empty") << "plain"
                                  << "" << false << false << false << true;
    QTest::newRow("show, password") << "show"
                                    << "8163" << true << false << true << false;
    QTest::newRow("show, service code") << "show"
                                        << "5937" << true << true << true << false;
    QTest::newRow("show, display code") << "show"
                                        << "7395" << false << false << true << false;
    QTest::newRow("quit, password") << "quit"
                                    << "8163" << true << true << false << false;
    QTest::newRow("quit, service code") << "quit"
                                        << "5937" << true << true << false << false;
    QTest::newRow("quit, display code") << "quit"
                                        << "7395" << false << true << false << false;
    QTest::newRow("quit, wrong") << "quit"
                                 << "1234" << false << false << false << true;
}

void TestOperatorLogin::loginModes()
{
    QFETCH(QString, mode);
    QFETCH(QString, entry);
    QFETCH(bool, loggedIn);
    QFETCH(bool, quit);
    QFETCH(bool, restore);
    QFETCH(bool, refused);
    // The show flag is set to 1 and the quit flag to -1. Accepted entries must bring both back to
    // 0.
    if (mode == u"show")
        m_login->setZeigen_angefragt(1);
    if (mode == u"quit")
        m_login->setBeenden_angefragt(-1);
    QSignalSpy quitSpy(m_login.get(), &OperatorLogin::quitRequested);
    QSignalSpy restoreSpy(m_login.get(), &OperatorLogin::restoreWindowRequested);

    enter(entry);
    QCOMPARE(m_login->Angemeldet(), loggedIn);
    QCOMPARE(quitSpy.size(), quit ? 1 : 0);
    QCOMPARE(restoreSpy.size(), restore ? 1 : 0);
    QCOMPARE(m_dialog.open, refused);
    // A refusal shows at least one message, and an accepted entry shows none.
    QCOMPARE(m_prompts.messages.isEmpty(), !refused);
    if (!refused) {
        QCOMPARE(m_login->Zeigen_angefragt(), qint16(0));
        QCOMPARE(m_login->Beenden_angefragt(), qint16(0));
    }
}

// A wrong entry shows the invalid-password message under the title Anmeldung and sets
// m_dialog.selected to 1. It also keeps the window open and leaves the show request pending, so
// the operator can retry for the same request.
void TestOperatorLogin::wrongEntryKeepsDialogAndFlags()
{
    m_login->setZeigen_angefragt(1);
    enter(QStringLiteral("0000"));
    QCOMPARE(m_prompts.messages,
        QStringList {QStringLiteral("Ungültiges Kennwort. Bitte versuchen Sie es noch einmal!")});
    QCOMPARE(m_prompts.titles, QStringList {QStringLiteral("Anmeldung")});
    QCOMPARE(m_dialog.selected, 1);
    QVERIFY(m_dialog.open);
    QCOMPARE(m_login->Zeigen_angefragt(), qint16(1));
}

void TestOperatorLogin::cancelLogsOutAndClearsFlags()
{
    enter(QStringLiteral("8163"));
    QVERIFY(m_login->Angemeldet());
    m_login->setBeenden_angefragt(-1);
    m_login->setZeigen_angefragt(1);
    m_dialog.open = true;
    // Cancel logs out even an operator who is logged in, clears both request flags and closes the
    // window. The menu's logout then ends a second login the same way.
    m_login->cmdCancel_Click();
    QVERIFY(!m_login->Angemeldet());
    QCOMPARE(m_login->Beenden_angefragt(), qint16(0));
    QCOMPARE(m_login->Zeigen_angefragt(), qint16(0));
    QVERIFY(!m_dialog.open);

    enter(QStringLiteral("8163"));
    m_login->mnuAbmelden_Click();
    QVERIFY(!m_login->Angemeldet());
}

// ensureLoggedIn waits with the event loop running. The 0 ms timer fires during the wait, and the
// 10 ms timer's OK click is what ends it. The window is opened once, and a second call while
// logged in returns true without opening it again.
void TestOperatorLogin::gateWaitsWithEventsRunning()
{
    bool timerRan = false;
    QTimer::singleShot(0, this, [&] { timerRan = true; });
    QTimer::singleShot(10, this, [&] {
        m_dialog.text = QStringLiteral("8163");
        m_login->cmdOK_Click();
    });
    QVERIFY(m_login->ensureLoggedIn());
    QVERIFY(timerRan);
    QVERIFY(m_login->Angemeldet());
    QCOMPARE(m_dialog.opened, 1);

    // Logged in already: no dialog.
    QVERIFY(m_login->ensureLoggedIn());
    QCOMPARE(m_dialog.opened, 1);
}

// Closing through the window reports dialogClosed with the window already shut, and ensureLoggedIn
// then returns false.
void TestOperatorLogin::gateReturnsWhenDialogClosedByWindow()
{
    m_login->setZeigen_angefragt(1);
    QTimer::singleShot(0, this, [&] {
        m_dialog.open = false;
        m_login->dialogClosed();
    });
    QVERIFY(!m_login->ensureLoggedIn());
    // Closing by the window's button is not a Cancel: the flags stay.
    QCOMPARE(m_login->Zeigen_angefragt(), qint16(1));
}

void TestOperatorLogin::passwordChange_data()
{
    // The answers are queued in the order asked: old password, new password, repeat. A row stops
    // at the step that fails, so it queues only the answers up to that step. Each run ends with
    // exactly one message.
    QTest::addColumn<QStringList>("answers"); // "<cancel>" cancels the prompt
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("changed");
    QTest::newRow("changed") << QStringList {"8163", "abcd", "abcd"} << "Paßwort wurde geändert"
                             << true;
    QTest::newRow("wrong old password")
        << QStringList {"5937"} << "Paßwort Eingabe ist falsch !" << false;
    QTest::newRow("cancelled old password")
        << QStringList {"<cancel>"} << "Paßwort Eingabe ist falsch !" << false;
    QTest::newRow("three characters")
        << QStringList {"8163", "abc"} << "Das Paßwort muß mindestens vier Stellen aufweisen !"
        << false;
    QTest::newRow("repeat differs")
        << QStringList {"8163", "abcd", "abce"} << "Paßwort Wiederholung war falsch !" << false;
}

void TestOperatorLogin::passwordChange()
{
    QFETCH(QStringList, answers);
    QFETCH(QString, message);
    QFETCH(bool, changed);
    for (const QString &answer : answers)
        m_prompts.textAnswers.enqueue(answer == u"<cancel>" ? std::nullopt : std::optional(answer));
    m_login->mnupasswort_aendern_Click();
    QCOMPARE(m_prompts.messages, QStringList {message});
    QVERIFY(m_prompts.inputPrompts.first().endsWith(u"|Neues Paßwort vergeben"));
    // The settings file is written only when the change succeeds, and only then does the stored
    // password match the new one. A three-character new password is refused before the repeat is
    // asked for.
    QCOMPARE(QFile::exists(m_dir->filePath("Telvarin.ini")), changed);
    QCOMPARE(PasswordHash::matches(m_settings.Passwort, QStringLiteral("abcd")), changed);
    QCOMPARE(PasswordHash::matches(m_settings.Passwort, QStringLiteral("8163")), !changed);
}

void TestOperatorLogin::secretsAreStoredHashed()
{
    // commit writes the settings file. Afterwards the file holds a pbkdf2-sha256 hash and not the
    // password, and the hash kept in m_settings still matches the password.
    QVERIFY(m_file->commit());
    QFile ini(m_dir->filePath("Telvarin.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray content = ini.readAll();
    QVERIFY(!content.contains("8163"));
    QVERIFY(content.contains("$pbkdf2-sha256$"));
    QVERIFY(PasswordHash::matches(m_settings.Passwort, QStringLiteral("8163")));

    // Both login codes are kept in the store as hashes, and LoginCodes checks entries against
    // them. The service code is not accepted as the display code.
    for (const QString &key : {QStringLiteral("Servicecode"), QStringLiteral("Anzeigecode")}) {
        const QString stored = m_store.value(QStringLiteral("Anmeldung"), key);
        QVERIFY(PasswordHash::isHash(stored));
    }
    QVERIFY(m_codes->isServiceCode(QStringLiteral("5937")));
    QVERIFY(m_codes->isDisplayCode(QStringLiteral("7395")));
    QVERIFY(!m_codes->isDisplayCode(QStringLiteral("5937")));

    // Two hashes of one secret differ by their salt.
    QVERIFY(PasswordHash::hash(QStringLiteral("x")) != PasswordHash::hash(QStringLiteral("x")));
    // A malformed hash with empty fields must not match, not even an empty entry.
    QVERIFY(!PasswordHash::matches(QStringLiteral("$pbkdf2-sha256$x$$"), QStringLiteral("")));
}

void TestOperatorLogin::plainPasswordFromOlderFileStillLogsIn()
{
    QFile ini(m_dir->filePath("Telvarin.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Writes a settings file in the older comma-separated layout with the password in plain text.
    // After Load_ini that password logs in, and the next commit replaces it with its hash.
    ini.write("#FALSE#,\"\",\"\",0,0,\"geheim\",0,0,\"\",0,0\r\n\"499\",0,0,0,0,0,0,0\r\n");
    ini.close();
    m_file->Load_ini();
    enter(QStringLiteral("geheim"));
    QVERIFY(m_login->Angemeldet());
    QVERIFY(m_file->commit());
    QVERIFY(PasswordHash::isHash(m_settings.Passwort));
    QVERIFY(PasswordHash::matches(m_settings.Passwort, QStringLiteral("geheim")));
}

TELVARIN_TEST_MAIN(TestOperatorLogin)
#include "tst_operatorlogin.moc"
