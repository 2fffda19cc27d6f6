/*
 * Runs the program's start-up (Form_Load) and close handling (Form_QueryUnload,
 * lineOneWindowClosed) against the real core objects, wired together with fakes for the clock,
 * serial port, prompts, login dialog, tray icon, settings store and dial-out. Before each test,
 * init() makes a fresh temporary folder and a fresh Fixture, after removing the keys the tests
 * write from the one store that all tests share. Tests steer the run through the fakes: queued
 * button answers, a zero-interval timer that moves the fake clock on each pass of the event loop,
 * and a hook that re-enters the close handling while a prompt waits. The checks then read the
 * state the fakes recorded.
 */
#include "config/SettingsFile.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDialOut.h"
#include "fakes/FakeLoginDialog.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeSerialPort.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeTrayIcon.h"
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
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using Button = OperatorPrompts::Button;

// Everything the start-up and the close handling touch, wired as the program wires it.
struct Fixture
{
    // The store and the login codes belong to the test object and outlive the fixture. The lambda
    // captures this, so the fixture has to stay where it is built; here it is only ever held by a
    // unique_ptr.
    explicit Fixture(const QString &dir, FakeSettingsStore &store, LoginCodes &codes)
        : settingsFile(dir, settings, table, store)
        , profile(dir, settings)
        , protocol(dir, clock)
        , ledger({dir, memory1, memory2, recordList, settings, clock})
        , duplicates(settings)
        , decoder({profile.values(), settings, table, ledger, duplicates, dialOut, protocol,
              recordList, clock, prompts, statistics})
        , engine({port, profile.values(), settings, decoder})
        , login({settings, settingsFile, codes, prompts, dialog, end, 1000})
        , link({port, engine, settings, prompts, login, recordList, clock})
        , memoryCommands(dir, ledger, {prompts, login, dialOut, settings})
        , lifecycle({dir, settings, settingsFile, profile, memory1, memory2, engine, link, port,
              decoder, protocol, store, prompts, login, clock, end, tray})
    {
        // As the program wires them: the login completes a quit through the close handling.
        QObject::connect(&login, &OperatorLogin::quitRequested, &lifecycle,
            [this] { lifecycle.Form_QueryUnload(Lifecycle::ByProgram); });
    }

    // Members are built in declaration order, not in the order of the initializer list. Each one
    // is declared after everything its constructor is handed, so every reference points at an
    // object that is already built. Moving a field above one of its inputs would hand over a
    // reference to an object that does not exist yet.
    Settings settings;
    TextTable table;
    SettingsFile settingsFile;
    ActiveProfile profile;
    CallMemory memory1;
    CallMemory memory2;
    RecordList recordList;
    FakeClock clock;
    ProtocolFiles protocol;
    FakeDialOut dialOut;
    FakePrompts prompts;
    FakeSerialPort port;
    CallStatistics statistics;
    CallLedger ledger;
    DuplicateWindow duplicates;
    Decoder decoder;
    ReceiveEngine engine;
    FakeLoginDialog dialog;
    ProgramEnd end;
    OperatorLogin login;
    SerialLink link;
    CallMemoryCommands memoryCommands;
    FakeTrayIcon tray;
    Lifecycle lifecycle;
};

// A failed QVERIFY returns from this helper only, so the calling test records the failure but goes
// on. The QFile closes when it leaves scope, so the content is on disk before the start-up reads
// it.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// QtTest calls init() before every slot listed here, so no test sees files, settings or fixture
// state left by another.
class TestLifecycle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void startUpInOrder();
    void startLineFromSecondStartOn_data();
    void startLineFromSecondStartOn();
    void badStoredPortSettingsEndStartUp();
    void storedPortNumbers_data();
    void storedPortNumbers();
    void echoFlagFromStore_data();
    void echoFlagFromStore();
    void quitPaths_data();
    void quitPaths();
    void drainAsksEveryTenSeconds();
    void closeWithoutInteraction();
    void secondCloseWhileAskingIsRefused_data();
    void secondCloseWhileAskingIsRefused();
    void systemCloseDuringClearAllLogin_data();
    void systemCloseDuringClearAllLogin();
    void quitDuringDelayedStartStopsStartUp();
    void closingLineOneWindowEndsAtOnce_data();
    void closingLineOneWindowEndsAtOnce();

private:
    // m_store lives for the whole run and is shared by every fixture, which is why init() has to
    // clear the keys that tests set in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    FakeSettingsStore m_store;
    std::unique_ptr<LoginCodes> m_codes;
    std::unique_ptr<Fixture> m_f;
};

// Built once, on the shared store; each fixture receives only a reference to it.
void TestLifecycle::initTestCase()
{
    m_codes = std::make_unique<LoginCodes>(m_store);
}

// A new temporary folder per test means Telvarin.ini, the profile and the Protokolle folder all
// start out absent. The fixture is built last, so it sees the cleaned store.
void TestLifecycle::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The port and echo keys of section Einstellungen, as written by the start-up tests.
    for (const char *key : {"Einstellungen", "COM-Anschluß", "Handshaking", "Echo"})
        m_store.values.remove(QStringLiteral("Einstellungen/") + QString::fromUtf8(key));
    // The login secrets of section Anmeldung, as written by startLineFromSecondStartOn.
    for (const char *key : {"Werkskennwort", "Servicecode", "Anzeigecode"})
        m_store.values.remove(QStringLiteral("Anmeldung/") + QString::fromUtf8(key));
    m_f = std::make_unique<Fixture>(m_dir->path(), m_store, *m_codes);
}

void TestLifecycle::startUpInOrder()
{
    // Telvarin.ini names a.prf, so the profile written next is the one the start-up loads.
    writeFile(m_dir->filePath("Telvarin.ini"),
        "#FALSE#,\"\",\"a.prf\",0,0,\"8163\",499,1,\"\",0,0\r\n\"499\",0,0,0,0,0,0,1\r\n");
    writeFile(m_dir->filePath("a.prf"),
        "5,,,,,0,,,,0,,,,,0,1,10,\r\n4,,,,,0,,,,0,,,,,0,2,8,\r\n\"\",\"12\",,\"\",20\r\n");
    m_store.setValue(QStringLiteral("Einstellungen"), QStringLiteral("Einstellungen"),
        QStringLiteral("19200,n,8,1"));
    m_store.setValue(
        QStringLiteral("Einstellungen"), QStringLiteral("COM-Anschluß"), QStringLiteral("3"));
    m_store.setValue(
        QStringLiteral("Einstellungen"), QStringLiteral("Handshaking"), QStringLiteral("2"));
    // The spies exist before Form_Load, so they catch what it emits along the way.
    QSignalSpy watchdog(&m_f->lifecycle, &Lifecycle::watchdogTextChanged);
    QSignalSpy caption(&m_f->decoder, &Decoder::counterCaptionChanged);
    QSignalSpy dialOut(&m_f->lifecycle, &Lifecycle::dialOutStartRequested);
    // The dial-out lines start after the write positions were reset, so restored calls count.
    connect(&m_f->lifecycle, &Lifecycle::dialOutStartRequested, this,
        [&] { QCOMPARE(m_f->memory1.Rufzeiger(), qint16(-1)); });

    // An empty argument list, so the start-up runs without the "-w" wait.
    m_f->lifecycle.Form_Load({});
    QCOMPARE(watchdog.first().at(0).toString(), QStringLiteral("Watchdog: 0,0"));
    QCOMPARE(dialOut.size(), 1);
    QCOMPARE(m_f->port.settings(), QStringLiteral("19200,n,8,1"));
    QCOMPARE(m_f->port.commPort(), 3);
    QCOMPARE(m_f->port.handshaking(), 2);
    QCOMPARE(m_f->profile.values().Datensatz_Laenge, qint16(20));
    QVERIFY(m_f->port.portOpen());
    QCOMPARE(m_f->link.Port_offen(), qint16(-1));
    QCOMPARE(m_f->engine.Empf_Puffer(), QStringLiteral(" "));
    QVERIFY(m_f->engine.Erkennung_gesehen());
    QCOMPARE(m_f->memory1.Rufzeiger(), qint16(-1));
    QCOMPARE(caption.last().at(0).toString(), QStringLiteral("Rufzähler "));
    // Exactly one tray call: the icon was added and nothing removed it.
    QCOMPARE(m_f->tray.calls, QStringList {QStringLiteral("add")});
    QVERIFY(QDir(m_dir->filePath("Protokolle")).exists());
    // The first start in an empty folder records no start line.
    QVERIFY(QDir(m_dir->filePath("Protokolle")).isEmpty());
}

// Each row: the login secrets in the settings store and whether Telvarin.ini holds a password;
// the protocol names those that are not set up after its start line.
void TestLifecycle::startLineFromSecondStartOn_data()
{
    // Each listed key gets the same value; the row's list says which of the three are set up.
    QTest::addColumn<QStringList>("keys"); // of section Anmeldung, each set to "2468"
    QTest::addColumn<bool>("filePassword");
    QTest::addColumn<QByteArray>("lines");
    // The fake clock's time is fixed, which is what lets the timestamp be compared byte for byte.
    const QByteArray start = "11.12.2026    21:08:13       Telvarin gestartet\r\n";
    const QByteArray absent = "11.12.2026    21:08:13       Nicht eingerichtet: ";
    const QStringList all {"Werkskennwort", "Servicecode", "Anzeigecode"};
    QTest::newRow("all set up") << all << false << start;
    QTest::newRow("nothing set up")
        << QStringList() << false << start + absent + "Werkskennwort, Servicecode, Anzeigecode\r\n";
    // A password in Telvarin.ini counts for Werkskennwort, so only the two codes are named as
    // missing.
    QTest::newRow("password in the file, no codes")
        << QStringList() << true << start + absent + "Servicecode, Anzeigecode\r\n";
    QTest::newRow("no display code") << QStringList {"Werkskennwort", "Servicecode"} << false
                                     << start + absent + "Anzeigecode\r\n";
}

// The first start in an empty folder writes no start line. A second fixture on the same folder and
// store therefore runs a second start-up, and its protocol file must hold exactly the row's lines.
void TestLifecycle::startLineFromSecondStartOn()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, filePassword);
    QFETCH(QByteArray, lines);
    for (const QString &key : keys)
        m_store.setValue(QStringLiteral("Anmeldung"), key, QStringLiteral("2468"));
    if (filePassword) {
        writeFile(m_dir->filePath("Telvarin.ini"),
            "#FALSE#,\"\",\"\",0,0,\"1357\",499,1,\"\",0,0\r\n\"499\",0,0,0,0,0,0,1\r\n");
    }
    m_f->lifecycle.Form_Load({});
    m_f = std::make_unique<Fixture>(m_dir->path(), m_store, *m_codes);
    m_f->lifecycle.Form_Load({});
    QFile protocol(m_f->protocol.protocolFilePath());
    QVERIFY(protocol.open(QIODevice::ReadOnly));
    QCOMPARE(protocol.readAll(), lines);
}

// "kaputt" is set in the store, and failSettings makes the fake port refuse settings as well.
void TestLifecycle::badStoredPortSettingsEndStartUp()
{
    m_store.setValue(
        QStringLiteral("Einstellungen"), QStringLiteral("Einstellungen"), QStringLiteral("kaputt"));
    m_f->port.failSettings = true;
    m_f->lifecycle.Form_Load({});
    // One message with an exclamation icon. The start-up stops there, before opening the port or
    // creating the Protokolle folder.
    QCOMPARE(m_f->prompts.messages, QStringList {QStringLiteral("Ungültige Einstellung")});
    QCOMPARE(m_f->prompts.icons, QList<OperatorPrompts::Icon> {OperatorPrompts::Icon::Exclamation});
    QVERIFY(!m_f->port.portOpen());
    QVERIFY(!QDir(m_dir->filePath("Protokolle")).exists());
    // The icon came before the port settings.
    QVERIFY(m_f->tray.shown);
}

// Each row: the store's "Echo", the echo flag before the start-up, and after it. A text that
// is no truth value leaves the flag as it was.
void TestLifecycle::echoFlagFromStore_data()
{
    // Traced from the rows: " tRUE " is read case-insensitively with its blanks dropped, "-1"
    // counts as true, and "0" as false. An empty text, "ja" and "1x" each leave the flag at its
    // row's before value.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("after");
    QTest::newRow("True") << "True" << false << true;
    QTest::newRow("False") << "False" << true << false;
    QTest::newRow("any case, blanks") << " tRUE " << false << true;
    QTest::newRow("-1") << "-1" << false << true;
    QTest::newRow("0") << "0" << true << false;
    QTest::newRow("empty, on") << "" << true << true;
    QTest::newRow("empty, off") << "" << false << false;
    QTest::newRow("no truth value") << "ja" << true << true;
    QTest::newRow("number with text") << "1x" << false << false;
}

void TestLifecycle::echoFlagFromStore()
{
    QFETCH(QString, stored);
    QFETCH(bool, before);
    QFETCH(bool, after);
    m_store.setValue(QStringLiteral("Einstellungen"), QStringLiteral("Echo"), stored);
    // The flag is set before the start-up, so the row's before value is what a text that is no
    // truth value keeps.
    m_f->link.setEcho_Ein(before);

    m_f->lifecycle.Form_Load({});

    QCOMPARE(m_f->link.Echo_Ein(), after);
}

// Each row: the stored port number and handshaking, what the port then has, whether the
// start-up went on to open the port, and the message shown.
void TestLifecycle::storedPortNumbers_data()
{
    // Traced from the rows: "3 " and "2x" give their leading number, and "2.5" rounds to 2 for
    // both values. "Com2" leaves the port at 1. A handshaking text that is no number puts that
    // text into the message and stops the start-up. A value the port refuses gives the message
    // without it.
    QTest::addColumn<QString>("commPort");
    QTest::addColumn<QString>("handshaking");
    QTest::addColumn<int>("portAfter");
    QTest::addColumn<int>("handshakingAfter");
    QTest::addColumn<bool>("startedUp");
    QTest::addColumn<QString>("message");
    QTest::newRow("numbers") << "2"
                             << "1" << 2 << 1 << true << "";
    QTest::newRow("numbers with text after them") << "3 "
                                                  << "2x" << 3 << 2 << true << "";
    QTest::newRow("halves to even") << "2.5"
                                    << "2.5" << 2 << 2 << true << "";
    QTest::newRow("port number that is no number is passed over") << "Com2"
                                                                  << "0" << 1 << 0 << true << "";
    QTest::newRow("handshaking that is no number ends the start-up")
        << "2"
        << "garbage" << 2 << 0 << false << "Ungültiges Handshaking \"garbage\"";
    QTest::newRow("handshaking the port refuses ends the start-up")
        << "2"
        << "7" << 2 << 0 << false << "Ungültiges Handshaking";
}

// portAfter and handshakingAfter are compared by column name through QTEST, so only the other four
// columns are fetched.
void TestLifecycle::storedPortNumbers()
{
    QFETCH(QString, commPort);
    QFETCH(QString, handshaking);
    QFETCH(bool, startedUp);
    QFETCH(QString, message);
    m_store.setValue(QStringLiteral("Einstellungen"), QStringLiteral("COM-Anschluß"), commPort);
    m_store.setValue(QStringLiteral("Einstellungen"), QStringLiteral("Handshaking"), handshaking);
    m_f->lifecycle.Form_Load({});
    QTEST(m_f->port.commPort(), "portAfter");
    QTEST(m_f->port.handshaking(), "handshakingAfter");
    QCOMPARE(m_f->port.portOpen(), startedUp);
    QCOMPARE(m_f->prompts.messages, message.isEmpty() ? QStringList() : QStringList {message});
}

// mode is the close reason handed to Form_QueryUnload, and restart goes into Neustart_Ein. Traced
// from the rows: a logged-out close with mode 0 and restart 0 opens the login dialog and asks
// nothing. Restart 1 ends without a question. The mode-2 rows ask their question without any
// login.
void TestLifecycle::quitPaths_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint16>("restart");
    QTest::addColumn<QList<Button>>("answers");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("loginShown");
    QTest::addColumn<int>("questions");
    using B = Button;
    QTest::newRow("logged out: login dialog, window stays")
        << false << 0 << qint16(0) << QList<B> {} << false << true << 0;
    QTest::newRow("logged in, answered Yes")
        << true << 0 << qint16(0) << QList<B> {B::Yes} << true << false << 1;
    QTest::newRow("logged in, answered No")
        << true << 0 << qint16(0) << QList<B> {B::No} << false << false << 1;
    QTest::newRow("logged in, answered Cancel")
        << true << 0 << qint16(0) << QList<B> {B::Cancel} << false << false << 1;
    QTest::newRow("restart option on: no question")
        << true << 0 << qint16(1) << QList<B> {} << true << false << 0;
    QTest::newRow("restart under way, logged out")
        << false << 0 << qint16(2) << QList<B> {} << true << false << 0;
    QTest::newRow("system shutdown, logged out, option off")
        << false << 2 << qint16(0) << QList<B> {B::Yes} << true << false << 1;
    QTest::newRow("system shutdown, option on")
        << false << 2 << qint16(1) << QList<B> {} << true << false << 0;
    // A refused system shutdown leaves the login as it was.
    QTest::newRow("system shutdown, logged out, answered No")
        << false << 2 << qint16(0) << QList<B> {B::No} << false << false << 1;
    QTest::newRow("system shutdown, logged in, answered Cancel")
        << true << 2 << qint16(0) << QList<B> {B::Cancel} << false << false << 1;
}

// The return of Form_QueryUnload tells whether the window may close. Answers are taken from the
// fake's queue in order, one per question.
void TestLifecycle::quitPaths()
{
    QFETCH(bool, loggedIn);
    QFETCH(int, mode);
    QFETCH(qint16, restart);
    QFETCH(QList<Button>, answers);
    QFETCH(bool, ends);
    QFETCH(bool, loginShown);
    QFETCH(int, questions);
    m_f->settings.Neustart_Ein = restart;
    // -1 sets the login and 0 clears it.
    m_f->login.setAngemeldet(loggedIn ? -1 : 0);
    // An open port lets the check show that only an ending close shuts it.
    m_f->port.setPortOpen(true);
    for (Button answer : answers)
        m_f->prompts.buttonAnswers.enqueue(answer);
    QSignalSpy end(&m_f->end, &ProgramEnd::endingBegan);

    QCOMPARE(m_f->lifecycle.Form_QueryUnload(mode), ends);
    QCOMPARE(end.size(), ends ? 1 : 0);
    QCOMPARE(m_f->end.ending(), ends);
    QCOMPARE(m_f->dialog.open, loginShown);
    QCOMPARE(m_f->prompts.messages.size(), questions);
    QCOMPARE(m_f->port.portOpen(), !ends);
    QCOMPARE(m_f->tray.calls, ends ? QStringList {QStringLiteral("remove")} : QStringList {});
    // Every path, ending or not, leaves the quit marked as requested.
    QCOMPARE(m_f->login.Beenden_angefragt(), qint16(-1));
    // A refused close must leave the login as the row set it, including where a system shutdown
    // asked without one.
    if (!ends)
        QCOMPARE(m_f->login.Angemeldet(), loggedIn);

    // Once ended, the close handling has nothing more to do.
    if (ends) {
        // A second call after the end returns true at once, with no further signal and no further
        // question.
        QVERIFY(m_f->lifecycle.Form_QueryUnload(mode));
        QCOMPARE(end.size(), 1);
        QCOMPARE(m_f->prompts.messages.size(), questions);
    }
}

// Logged in with Neustart_Ein at 1, so no question is asked before the drain. Pending output that
// never drains makes the drain prompt appear.
void TestLifecycle::drainAsksEveryTenSeconds()
{
    m_f->login.setAngemeldet(-1);
    m_f->settings.Neustart_Ein = 1;
    m_f->port.setPortOpen(true);
    m_f->port.pendingOutput = 1;
    m_f->prompts.buttonAnswers << Button::Retry << Button::Abort;
    // The clock moves eleven seconds on each pass through the pending events.
    QTimer mover;
    connect(&mover, &QTimer::timeout, this,
        [&] { m_f->clock.current = m_f->clock.current.addSecs(11); });
    mover.start(0);
    // Traced: Retry asks once more and Abort refuses the close. That makes two prompts, and the
    // port stays open.
    QVERIFY(!m_f->lifecycle.Form_QueryUnload(0));
    QCOMPARE(m_f->prompts.messages,
        QStringList(2, QStringLiteral("Daten können nicht gesendet werden")));
    QVERIFY(m_f->port.portOpen());

    m_f->prompts.messages.clear();
    // Ignore gives up the output: one prompt, the close goes through, and the port is closed.
    m_f->prompts.buttonAnswers << Button::Ignore;
    QVERIFY(m_f->lifecycle.Form_QueryUnload(0));
    QCOMPARE(m_f->prompts.messages.size(), 1);
    QVERIFY(!m_f->port.portOpen());
}

// The desktop session ends without allowing interaction: nobody is asked, output that does not
// drain is given up after the wait, and the program ends.
void TestLifecycle::closeWithoutInteraction()
{
    m_f->port.setPortOpen(true);
    m_f->port.pendingOutput = 1;
    QTimer mover;
    connect(&mover, &QTimer::timeout, this,
        [&] { m_f->clock.current = m_f->clock.current.addSecs(11); });
    mover.start(0);
    // The second argument false marks the close as one that may not interact with anyone.
    QVERIFY(m_f->lifecycle.Form_QueryUnload(Lifecycle::BySystem, false));
    QVERIFY(m_f->prompts.messages.isEmpty());
    QVERIFY(m_f->end.ending());
    QVERIFY(!m_f->port.portOpen());
}

// A termination signal while the question or the drain prompt waits starts no second close
// handling; the first one decides.
void TestLifecycle::secondCloseWhileAskingIsRefused_data()
{
    QTest::addColumn<QList<Button>>("answers");
    QTest::addColumn<bool>("ends");
    QTest::newRow("question answered Yes") << QList<Button> {Button::Yes} << true;
    QTest::newRow("question answered No") << QList<Button> {Button::No} << false;
    QTest::newRow("drain prompt answered Abort")
        << QList<Button> {Button::Yes, Button::Abort} << false;
}

void TestLifecycle::secondCloseWhileAskingIsRefused()
{
    QFETCH(QList<Button>, answers);
    QFETCH(bool, ends);
    m_f->port.setPortOpen(true);
    // Output that never drains; the clock moves eleven seconds on each pass of the drain.
    m_f->port.pendingOutput = answers.size() > 1 ? 1 : 0;
    QTimer mover;
    connect(&mover, &QTimer::timeout, this,
        [&] { m_f->clock.current = m_f->clock.current.addSecs(11); });
    mover.start(0);
    m_f->prompts.buttonAnswers << answers;
    QList<bool> inner;
    // Called while each prompt waits. It re-enters the close handling, and every such inner call
    // has to return false.
    m_f->prompts.whileAsked = [&] {
        inner << m_f->lifecycle.Form_QueryUnload(Lifecycle::BySystem);
    };
    QSignalSpy end(&m_f->end, &ProgramEnd::endingBegan);

    QCOMPARE(m_f->lifecycle.Form_QueryUnload(Lifecycle::BySystem), ends);
    QCOMPARE(inner, QList<bool>(answers.size(), false));
    QCOMPARE(m_f->prompts.messages.size(), answers.size());
    QCOMPARE(end.size(), ends ? 1 : 0);
    // The fixture starts logged out, so the login is on afterwards only where the close went
    // through.
    QCOMPARE(m_f->login.Angemeldet(), ends);
}

// "Alle Rufe löschen" waits for the login when the system shuts down. When the close goes
// through, the waiting command gives up: the call memory keeps its calls and is not saved.
// When it is refused, the login the close handling made for itself is taken back, and the
// command still waits for a real one.
void TestLifecycle::systemCloseDuringClearAllLogin_data()
{
    QTest::addColumn<QList<Button>>("answers");
    QTest::addColumn<bool>("ends");
    QTest::newRow("close goes through") << QList<Button> {Button::Yes} << true;
    QTest::newRow("close refused, then the login cancelled") << QList<Button> {Button::No} << false;
}

void TestLifecycle::systemCloseDuringClearAllLogin()
{
    QFETCH(QList<Button>, answers);
    QFETCH(bool, ends);
    m_f->ledger.admitTo(1, QStringLiteral("105"), m_f->dialOut.lines());
    m_f->prompts.buttonAnswers << answers;
    // This runs once Ruf_clear waits in the event loop for its login. If the close is refused, the
    // dialog is still open, and a further zero-delay shot cancels that login so Ruf_clear can
    // return.
    QTimer::singleShot(0, this, [&] {
        QCOMPARE(m_f->lifecycle.Form_QueryUnload(Lifecycle::BySystem), ends);
        if (!ends) {
            QVERIFY(m_f->dialog.open);
            QTimer::singleShot(0, this, [&] { m_f->login.cmdCancel_Click(); });
        }
    });

    // Returns only after its login wait has ended, whether the close ended it or the cancel did.
    m_f->memoryCommands.Ruf_clear(1);

    QCOMPARE(m_f->memory1.Rufspeicher(0), QStringLiteral("105"));
    // The dial-out was asked for nothing, so the command stopped before clearing anything.
    QVERIFY(m_f->dialOut.calls.isEmpty());
    QCOMPARE(m_f->end.ending(), ends);
    // The close handling logs in only for its own end.
    QCOMPARE(m_f->login.Angemeldet(), ends);
}

// A quit while the start-up waits for "-w": the rest of the start-up does not run.
void TestLifecycle::quitDuringDelayedStartStopsStartUp()
{
    // With "-w", Form_Load waits. The zero-delay shot fires inside that wait and ends the program.
    QSignalSpy dialOut(&m_f->lifecycle, &Lifecycle::dialOutStartRequested);
    QTimer::singleShot(
        0, this, [&] { QVERIFY(m_f->lifecycle.Form_QueryUnload(Lifecycle::BySystem)); });
    QElapsedTimer elapsed;
    elapsed.start();

    m_f->lifecycle.Form_Load({QStringLiteral("-w")});

    // The time bound shows that Form_Load gave up its wait once the quit came, instead of waiting
    // to the end.
    QVERIFY(elapsed.elapsed() < 10000);
    QVERIFY(m_f->end.ending());
    QCOMPARE(dialOut.size(), 0);
    QVERIFY(!m_f->port.portOpen());
    QVERIFY(!QDir(m_dir->filePath("Protokolle")).exists());
}

// Closing the window of the line-1 dialer ends CAPI and the program at once, whoever is logged
// in: no login, no question, no drain of the port's output.
void TestLifecycle::closingLineOneWindowEndsAtOnce_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("nobody logged in") << false;
    QTest::newRow("operator logged in") << true;
}

void TestLifecycle::closingLineOneWindowEndsAtOnce()
{
    QFETCH(bool, loggedIn);
    // Both rows keep pending output on an open port, so a drain would show up as a prompt.
    m_f->login.setAngemeldet(loggedIn ? -1 : 0);
    m_f->port.setPortOpen(true);
    m_f->port.pendingOutput = 1;
    QStringList happened;
    connect(&m_f->lifecycle, &Lifecycle::lineOneReleaseRequested, this,
        [&] { happened << QStringLiteral("release"); });
    connect(&m_f->end, &ProgramEnd::endingBegan, this, [&] { happened << QStringLiteral("end"); });

    m_f->lifecycle.lineOneWindowClosed();

    // The line-1 release has to come before the end begins.
    QCOMPARE(happened, (QStringList {QStringLiteral("release"), QStringLiteral("end")}));
    QVERIFY(!m_f->dialog.open);
    QVERIFY(m_f->prompts.messages.isEmpty());
    // Every wait obeys the end: a login asked for now returns at once.
    QCOMPARE(m_f->login.passGate(), LoginGate::Outcome::Ending);
}

TELVARIN_TEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
