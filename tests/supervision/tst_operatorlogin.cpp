#include "common/Files.h"
#include "common/PasswordHash.h"
#include "config/SettingsFile.h"
#include "fakes/FakeLoginDialog.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeSettingsStore.h"
#include "supervision/LoginCodes.h"
#include "supervision/OperatorLogin.h"
#include "supervision/ProgramEnd.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// New hashes in these tests are cheap; the program's own work factor is tried once.
constexpr int kTestIterations = 1000;

const QString kWrongEntry =
    QStringLiteral("Ungültiges Kennwort. Bitte versuchen Sie es noch einmal!");
const QString kNoPassword = QStringLiteral(
    "Kein Werkskennwort eingerichtet (Anmeldung/Werkskennwort): Anmeldung mit Paßwort nicht "
    "möglich.");

QString hashOf(const QString &secret, int iterations = kTestIterations)
{
    return PasswordHash::hash(secret, iterations).value_or(QString());
}

bool matches(const QString &stored, const QString &entry)
{
    return PasswordHash::verify(stored, entry).matches;
}

// The count of a stored hash, 0 for plain text.
int iterationsOf(const QString &stored)
{
    return PasswordHash::isHash(stored) ? stored.section(u'$', 2, 2).toInt() : 0;
}

} // namespace

class TestOperatorLogin : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void loginModes_data();
    void loginModes();
    void secretsFromTheSettingsStore_data();
    void secretsFromTheSettingsStore();
    void wrongEntryKeepsDialogAndFlags();
    void cancelLogsOutAndClearsFlags();
    void gateWaitsWithEventsRunning();
    void gateReturnsWhenDialogClosedByWindow();
    void gatesThatDoNotWaitForASecondLogin_data();
    void gatesThatDoNotWaitForASecondLogin();
    void passwordChange_data();
    void passwordChange();
    void passwordChangeWriteFails();
    void passwordChangeWithoutPassword();
    void hashes();
    void outdatedSecretsAreRenewedAtLogin_data();
    void outdatedSecretsAreRenewedAtLogin();
    void renewalTakesTheProgramsWorkFactor();
    void plainPasswordFromOlderFileStillLogsIn();
    void checkRunsWhileEventsRunAndIgnoresSecondOk();
    void endingStopsCheckAndGate();

private:
    void enter(const QString &text)
    {
        m_dialog.open = true;
        m_dialog.text = text;
        m_login->cmdOK_Click();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    Settings m_settings;
    TextTable m_table;
    FakeSettingsStore m_store;
    FakePrompts m_prompts;
    FakeLoginDialog m_dialog;
    std::unique_ptr<ProgramEnd> m_end;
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
    // The factory codes, as the package installs them.
    m_store = FakeSettingsStore();
    m_store.values = {{QStringLiteral("Anmeldung/Servicecode"), QStringLiteral("5937")},
        {QStringLiteral("Anmeldung/Anzeigecode"), QStringLiteral("7395")}};
    m_end = std::make_unique<ProgramEnd>();
    m_file = std::make_unique<SettingsFile>(m_dir->path(), m_settings, m_table, m_store);
    m_codes = std::make_unique<LoginCodes>(m_store);
    m_login = std::make_unique<OperatorLogin>(OperatorLogin::Services {
        m_settings, *m_file, *m_codes, m_prompts, m_dialog, *m_end, kTestIterations});
}

void TestOperatorLogin::loginModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("quit");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<bool>("refused");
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
    QCOMPARE(m_prompts.messages.isEmpty(), !refused);
    if (!refused) {
        QCOMPARE(m_login->Zeigen_angefragt(), qint16(0));
        QCOMPARE(m_login->Beenden_angefragt(), qint16(0));
    }
}

// Each row: section Anmeldung of the settings store ("key=value"; Telvarin.ini holds no
// password), the mode and the entry; whether it logs in, the message, and the secrets the login
// reports as not set up. A secret that is not set, or set to nothing, matches no entry, not
// even an empty one.
void TestOperatorLogin::secretsFromTheSettingsStore_data()
{
    QTest::addColumn<QStringList>("store");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("absent");
    const QStringList all {"Werkskennwort=2468", "Servicecode=5937", "Anzeigecode=7395"};
    const QStringList codes {"Servicecode", "Anzeigecode"};
    QTest::newRow("factory password") << all << "plain"
                                      << "2468" << true << "" << QStringList();
    QTest::newRow("factory password as a hash")
        << QStringList {"Werkskennwort=" + hashOf("2468")} << "plain"
        << "2468" << true << "" << codes;
    QTest::newRow("factory service code") << all << "quit"
                                          << "5937" << true << "" << QStringList();
    QTest::newRow("factory display code") << all << "show"
                                          << "7395" << false << "" << QStringList();
    QTest::newRow("renewed service code")
        << QStringList {"Werkskennwort=2468", "Servicecode=" + hashOf("5937"), "Anzeigecode=7395"}
        << "quit"
        << "5937" << true << "" << QStringList();
    QTest::newRow("no password, empty entry")
        << QStringList() << "plain"
        << "" << false << kNoPassword
        << QStringList {"Werkskennwort", "Servicecode", "Anzeigecode"};
    QTest::newRow("no password, an entry")
        << QStringList() << "plain"
        << "8163" << false << kNoPassword
        << QStringList {"Werkskennwort", "Servicecode", "Anzeigecode"};
    QTest::newRow("password set to nothing, empty entry")
        << QStringList {"Werkskennwort=", "Servicecode=5937", "Anzeigecode=7395"} << "plain"
        << "" << false << kNoPassword << QStringList {"Werkskennwort"};
    QTest::newRow("no password, service code")
        << QStringList {"Servicecode=5937"} << "quit"
        << "5937" << true << "" << QStringList {"Werkskennwort", "Anzeigecode"};
    QTest::newRow("codes set to nothing, empty entry")
        << QStringList {"Werkskennwort=2468", "Servicecode=", "Anzeigecode="} << "quit"
        << "" << false << kWrongEntry << codes;
    QTest::newRow("no codes, a former factory code") << QStringList {"Werkskennwort=2468"} << "quit"
                                                     << "5937" << false << kWrongEntry << codes;
    QTest::newRow("no display code, empty entry")
        << QStringList {"Werkskennwort=2468", "Servicecode=5937"} << "show"
        << "" << false << kWrongEntry << QStringList {"Anzeigecode"};
}

void TestOperatorLogin::secretsFromTheSettingsStore()
{
    QFETCH(QStringList, store);
    QFETCH(QString, mode);
    QFETCH(QString, entry);
    QFETCH(bool, loggedIn);
    QFETCH(QString, message);
    QFETCH(QStringList, absent);
    m_store.values.clear();
    for (const QString &line : std::as_const(store))
        m_store.values.insert(
            QStringLiteral("Anmeldung/") + line.section(u'=', 0, 0), line.section(u'=', 1));
    m_file->Load_ini();
    if (mode == u"show")
        m_login->setZeigen_angefragt(1);
    if (mode == u"quit")
        m_login->setBeenden_angefragt(-1);

    QCOMPARE(m_login->absentSecrets(), absent);
    enter(entry);

    QCOMPARE(m_login->Angemeldet(), loggedIn);
    QCOMPARE(m_prompts.messages, message.isEmpty() ? QStringList() : QStringList {message});
}

void TestOperatorLogin::wrongEntryKeepsDialogAndFlags()
{
    m_login->setZeigen_angefragt(1);
    enter(QStringLiteral("0000"));
    QCOMPARE(m_prompts.messages, QStringList {kWrongEntry});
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
    m_login->cmdCancel_Click();
    QVERIFY(!m_login->Angemeldet());
    QCOMPARE(m_login->Beenden_angefragt(), qint16(0));
    QCOMPARE(m_login->Zeigen_angefragt(), qint16(0));
    QVERIFY(!m_dialog.open);

    enter(QStringLiteral("8163"));
    m_login->mnuAbmelden_Click();
    QVERIFY(!m_login->Angemeldet());
}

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

// Each row: which of the other gates a command passes ("offer again": wait for the login and
// offer it once more when it did not come about; "no wait": only offer it; "show me": the tray's
// show-window request), who is logged in, what the operator does with a login the gate waits
// for, and then: whether the command may go on, whether the dialog stands open, how often it
// was opened.
void TestOperatorLogin::gatesThatDoNotWaitForASecondLogin_data()
{
    QTest::addColumn<QString>("gate");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("operatorDoes");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<bool>("dialogOpen");
    QTest::addColumn<int>("openings");

    QTest::newRow("offer again, logged in") << "offer again" << true << "" << true << false << 0;
    QTest::newRow("offer again, password")
        << "offer again" << false << "password" << true << false << 1;
    QTest::newRow("offer again, cancelled")
        << "offer again" << false << "cancel" << false << true << 2;
    QTest::newRow("offer again, closed by its window")
        << "offer again" << false << "close" << false << true << 2;
    QTest::newRow("offer again, program ends meanwhile")
        << "offer again" << false << "end" << false << true << 1;
    QTest::newRow("no wait, logged in") << "no wait" << true << "" << true << false << 0;
    QTest::newRow("no wait, nobody") << "no wait" << false << "" << false << true << 1;
    QTest::newRow("show me, logged in") << "show me" << true << "" << true << false << 0;
    QTest::newRow("show me, nobody") << "show me" << false << "" << false << true << 1;
}

void TestOperatorLogin::gatesThatDoNotWaitForASecondLogin()
{
    QFETCH(QString, gate);
    QFETCH(bool, loggedIn);
    QFETCH(QString, operatorDoes);
    QFETCH(bool, goesOn);
    QFETCH(bool, dialogOpen);
    QFETCH(int, openings);
    m_login->setAngemeldet(loggedIn ? -1 : 0);
    // The operator acts once the gate waits; a gate that does not wait leaves the timer
    // unfired, and it ends with this test.
    QTimer operatorActs;
    operatorActs.setSingleShot(true);
    connect(&operatorActs, &QTimer::timeout, this, [&] {
        if (operatorDoes == u"password") {
            enter(QStringLiteral("8163"));
        } else if (operatorDoes == u"cancel") {
            m_login->cmdCancel_Click();
        } else if (operatorDoes == u"close") {
            m_dialog.open = false;
            m_login->dialogClosed();
        } else if (operatorDoes == u"end") {
            m_end->end();
        }
    });
    operatorActs.start(0);

    bool wentOn = false;
    if (gate == u"offer again")
        wentOn = m_login->ensureLoggedInOrOfferAgain();
    else if (gate == u"no wait")
        wentOn = m_login->loggedInOrOfferLogin();
    else
        wentOn = m_login->mnu_Showme_Click();

    QCOMPARE(wentOn, goesOn);
    QCOMPARE(m_dialog.open, dialogOpen);
    QCOMPARE(m_dialog.opened, openings);
    QCOMPARE(m_login->Zeigen_angefragt(), qint16(gate == u"show me" ? 1 : 0));
}

void TestOperatorLogin::passwordChange_data()
{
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
    // Every answer is a secret: each prompt masks what is typed, none shows it.
    QCOMPARE(m_prompts.secretPrompts.size(), answers.size());
    for (const QString &prompt : std::as_const(m_prompts.secretPrompts))
        QVERIFY2(prompt.endsWith(u"|Neues Paßwort vergeben"), qPrintable(prompt));
    QVERIFY(m_prompts.inputPrompts.isEmpty());
    QCOMPARE(QFile::exists(m_dir->filePath("Telvarin.ini")), changed);
    QCOMPARE(matches(m_settings.Passwort, QStringLiteral("abcd")), changed);
    QCOMPARE(matches(m_settings.Passwort, QStringLiteral("8163")), !changed);
    if (changed) {
        Settings written;
        SettingsFile::read(*readWholeFile(m_dir->filePath("Telvarin.ini")), written);
        QCOMPARE(written.Passwort, m_settings.Passwort);
        QVERIFY(PasswordHash::isHash(written.Passwort));
    }
}

// Without a password in force the change cannot confirm the old one: it says why and asks
// nothing.
void TestOperatorLogin::passwordChangeWithoutPassword()
{
    m_settings.Passwort.clear();
    m_prompts.textAnswers << QString() << QStringLiteral("abcd") << QStringLiteral("abcd");
    m_login->mnupasswort_aendern_Click();
    QCOMPARE(m_prompts.messages, QStringList {kNoPassword});
    QVERIFY(m_prompts.secretPrompts.isEmpty());
    QVERIFY(m_settings.Passwort.isEmpty());
    QVERIFY(!QFile::exists(m_dir->filePath("Telvarin.ini")));
}

// The new password cannot be written: the operator is told why, and the old password stays in
// force, in memory as on disk.
void TestOperatorLogin::passwordChangeWriteFails()
{
    QVERIFY(m_dir->remove());
    m_prompts.textAnswers << QStringLiteral("8163") << QStringLiteral("abcd")
                          << QStringLiteral("abcd");
    m_login->mnupasswort_aendern_Click();
    QCOMPARE(m_prompts.messages.size(), 1);
    QVERIFY2(m_prompts.messages.first().startsWith(
                 QStringLiteral("Paßwort konnte nicht gespeichert werden: ")),
        qPrintable(m_prompts.messages.first()));
    QVERIFY(m_prompts.messages.first().size() > 42); // the reason follows
    QCOMPARE(m_settings.Passwort, QStringLiteral("8163"));
}

void TestOperatorLogin::hashes()
{
    // Two hashes of one secret differ by their salt; a failing derivation gives no hash.
    const QString first = hashOf(QStringLiteral("x"));
    QVERIFY(PasswordHash::isHash(first));
    QVERIFY(first != hashOf(QStringLiteral("x")));
    QCOMPARE(PasswordHash::hash(QStringLiteral("x"), 0), std::nullopt);
    QCOMPARE(PasswordHash::verify(first, QStringLiteral("x"), kTestIterations).matches, true);
    QCOMPARE(PasswordHash::verify(first, QStringLiteral("x"), kTestIterations).outdated, false);
    QCOMPARE(PasswordHash::verify(first, QStringLiteral("x")).outdated, true);
    QVERIFY(!matches(first, QStringLiteral("y")));
    // Damaged hashes match nothing, not even an empty entry.
    for (const QString &damaged : {QStringLiteral("$pbkdf2-sha256$x$$"),
             QStringLiteral("$pbkdf2-sha256$1000$$"), QStringLiteral("$pbkdf2-sha256$0$AA==$AA=="),
             first.left(first.lastIndexOf(u'$') + 1)}) {
        QVERIFY2(!matches(damaged, QString()), qPrintable(damaged));
        QVERIFY2(!matches(damaged, QStringLiteral("x")), qPrintable(damaged));
    }
    // An empty stored secret is none: it matches nothing, not even an empty entry.
    QVERIFY(!matches(QString(), QString()));
    QVERIFY(!matches(QString(), QStringLiteral("x")));
    QVERIFY(!PasswordHash::samePlainText(QString(), QString()));
    // Plain text is an older form: it matches itself only, and is outdated.
    QVERIFY(PasswordHash::verify(QStringLiteral("8163"), QStringLiteral("8163")).outdated);
    QVERIFY(!matches(QStringLiteral("8163"), QStringLiteral("8164")));
}

// Each row: the stored form of the secret used, the mode and the entry; after the login the
// secret is stored as a hash with the current count, the password in memory (so that the next
// commit writes it) and a code in the settings store.
void TestOperatorLogin::outdatedSecretsAreRenewedAtLogin_data()
{
    QTest::addColumn<QString>("where"); // "password", "Servicecode" or "Anzeigecode"
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("renewed");
    QTest::newRow("plain password") << "password"
                                    << "8163"
                                    << "8163" << true;
    QTest::newRow("password of another count")
        << "password" << hashOf("8163", 500) << "8163" << true;
    QTest::newRow("current password") << "password" << hashOf("8163") << "8163" << false;
    QTest::newRow("factory service code") << "Servicecode"
                                          << "5937"
                                          << "5937" << true;
    QTest::newRow("plain display code") << "Anzeigecode"
                                        << "1111"
                                        << "1111" << true;
    QTest::newRow("service code of another count")
        << "Servicecode" << hashOf("5937", 500) << "5937" << true;
    QTest::newRow("current display code") << "Anzeigecode" << hashOf("7395") << "7395" << false;
}

void TestOperatorLogin::outdatedSecretsAreRenewedAtLogin()
{
    QFETCH(QString, where);
    QFETCH(QString, stored);
    QFETCH(QString, entry);
    QFETCH(bool, renewed);
    const bool password = where == u"password";
    const QString key = QStringLiteral("Anmeldung/") + where;
    if (password)
        m_settings.Passwort = stored;
    else
        m_store.values.insert(key, stored);
    m_login->setBeenden_angefragt(-1);

    enter(entry);

    QVERIFY(m_prompts.messages.isEmpty());
    const QString now = password ? m_settings.Passwort : m_store.values.value(key);
    QCOMPARE(now != stored, renewed);
    QCOMPARE(iterationsOf(now), kTestIterations);
    QVERIFY(matches(now, entry));
    if (password) {
        // The next commit writes the hash.
        QVERIFY(m_file->commit());
        const QByteArray ini = *readWholeFile(m_dir->filePath("Telvarin.ini"));
        QVERIFY(ini.contains(now.toLatin1()));
        QVERIFY(!ini.contains("\"8163\""));
    }
}

// The program's own work factor: a hash of another count is replaced by one of 600 000.
void TestOperatorLogin::renewalTakesTheProgramsWorkFactor()
{
    OperatorLogin login(
        OperatorLogin::Services {m_settings, *m_file, *m_codes, m_prompts, m_dialog, *m_end});
    m_settings.Passwort = hashOf(QStringLiteral("8163"));
    m_dialog.open = true;
    m_dialog.text = QStringLiteral("8163");
    login.cmdOK_Click();
    QVERIFY(login.Angemeldet());
    QCOMPARE(iterationsOf(m_settings.Passwort), 600000);
}

void TestOperatorLogin::plainPasswordFromOlderFileStillLogsIn()
{
    QFile ini(m_dir->filePath("Telvarin.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("#FALSE#,\"\",\"\",0,0,\"geheim\",0,0,\"\",0,0\r\n\"499\",0,0,0,0,0,0,0\r\n");
    ini.close();
    m_file->Load_ini();
    enter(QStringLiteral("geheim"));
    QVERIFY(m_login->Angemeldet());
    QVERIFY(PasswordHash::isHash(m_settings.Passwort));
    QVERIFY(matches(m_settings.Passwort, QStringLiteral("geheim")));
}

// The entry is checked on a worker thread: events run meanwhile, and an OK clicked again
// before the check is done is ignored.
void TestOperatorLogin::checkRunsWhileEventsRunAndIgnoresSecondOk()
{
    m_settings.Passwort = hashOf(QStringLiteral("8163"), 200000);
    bool ranDuringCheck = false;
    QTimer::singleShot(0, this, [&] {
        ranDuringCheck = true;
        m_dialog.text = QStringLiteral("0000");
        m_login->cmdOK_Click();
    });
    QSignalSpy logins(m_login.get(), &OperatorLogin::loginChanged);
    enter(QStringLiteral("8163"));
    QVERIFY(ranDuringCheck);
    QVERIFY(m_login->Angemeldet());
    QCOMPARE(logins.size(), 1);
    QVERIFY(m_prompts.messages.isEmpty());
}

// Once the program is ending, a check under way and a waiting gate give up; nobody is logged
// in by the close handling's own login, and no gate lets a command pass any more.
void TestOperatorLogin::endingStopsCheckAndGate()
{
    m_settings.Passwort = hashOf(QStringLiteral("8163"), 200000);
    QTimer::singleShot(0, this, [&] { m_end->end(); });
    enter(QStringLiteral("8163"));
    QVERIFY(!m_login->Angemeldet());
    QVERIFY(m_prompts.messages.isEmpty());

    init();
    QTimer::singleShot(0, this, [&] {
        m_login->setAngemeldet(-1); // a system shutdown's close handling
        m_end->end();
    });
    QCOMPARE(m_login->passGate(), LoginGate::Outcome::Ending);
    QVERIFY(!m_login->ensureLoggedIn());
    QCOMPARE(m_dialog.opened, 1);
}

TELVARIN_TEST_MAIN(TestOperatorLogin)
#include "tst_operatorlogin.moc"
