/*
 * Tests the capture-file menu commands against a fake login gate and fake prompts, in a fresh
 * temporary program directory for each test. Opening runs the login gate, shows the file dialog,
 * may ask whether to replace an existing file, and then opens the capture. The tests then write
 * one transmission and read the file back. Each test checks the caption and the menu states the
 * commands announce, along with what is left open and what the file holds.
 */
#include "fakes/FakeLoginGate.h"
#include "fakes/FakePrompts.h"
#include "intake/CaptureFile.h"
#include "support/TestMain.h"
#include "tools/CaptureCommands.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

using Button = OperatorPrompts::Button;

// Returns the marker "<missing>" when the file cannot be opened, so a file that was never created
// is told apart from an empty one.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestCaptureCommands : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void openAsksForTheFile_data();
    void openAsksForTheFile();
    void openNeedsTheLogin();
    void openFailureIsShownAndLeavesNothingOpen();
    void closeNeedsNoLogin();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    FakePrompts m_prompts;
    FakeLoginGate m_login;
    std::unique_ptr<CaptureFile> m_capture;
    std::unique_ptr<CaptureCommands> m_commands;
};

// Qt Test calls this before every test function, so each test gets a new directory, cleared prompt
// and login fakes, and new capture and command objects. The operator starts out logged in.
void TestCaptureCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_prompts = FakePrompts();
    m_login = FakeLoginGate();
    m_login.loggedIn = true;
    m_capture = std::make_unique<CaptureFile>(m_prompts);
    m_commands = std::make_unique<CaptureCommands>(
        CaptureCommands::Services {m_dir->path(), *m_capture, m_login, m_prompts});
}

// Each row: what the chosen file holds before ("" when there is none), the operator's answers
// to the replace question, how many times the file dialog is shown (the last one cancelled
// when the capture does not start), and what the file holds after one captured transmission.
void TestCaptureCommands::openAsksForTheFile_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QList<Button>>("answers");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<bool>("capturing");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("new file") << QByteArray() << QList<Button> {} << 1 << true
                              << QByteArray("12 A");
    QTest::newRow("replace: yes") << QByteArray("old") << QList<Button> {Button::Yes} << 1 << true
                                  << QByteArray("12 A");
    QTest::newRow("replace: no, appended")
        << QByteArray("old") << QList<Button> {Button::No} << 1 << true << QByteArray("old12 A");
    QTest::newRow("replace: cancel shows the dialog again")
        << QByteArray("old") << QList<Button> {Button::Cancel, Button::Yes} << 2 << true
        << QByteArray("12 A");
    QTest::newRow("dialog cancelled")
        << QByteArray() << QList<Button> {} << 1 << false << QByteArray("<missing>");
    QTest::newRow("replace: cancel, then dialog cancelled")
        << QByteArray("old") << QList<Button> {Button::Cancel} << 2 << false << QByteArray("old");
}

void TestCaptureCommands::openAsksForTheFile()
{
    QFETCH(QByteArray, before);
    QFETCH(QList<Button>, answers);
    QFETCH(int, dialogs);
    QFETCH(bool, capturing);
    QFETCH(QByteArray, after);
    const QString path = m_dir->filePath(QStringLiteral("ruf.log"));
    // An empty "before" creates no file, so the "new file" row asks no replace question.
    if (!before.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    // Every dialog but the last answers with the path. The last one answers with an empty string,
    // which cancels, unless the row expects capturing. Example: "replace: cancel, then dialog
    // cancelled" has 2 dialogs and no capture, so it queues the path and then "".
    for (int i = 0; i < dialogs; ++i)
        m_prompts.fileAnswers.enqueue(capturing || i + 1 < dialogs ? path : QString());
    m_prompts.buttonAnswers.append(answers);
    QSignalSpy caption(m_commands.get(), &CaptureCommands::captionChanged);
    QSignalSpy states(m_commands.get(), &CaptureCommands::menuStatesChanged);

    m_commands->mnuOpenLog_Click();
    // Written after the open attempt. When nothing is open the file stays absent, which is why the
    // "dialog cancelled" row expects "<missing>".
    m_capture->write(QStringLiteral("12 A"));

    QCOMPARE(m_prompts.fileRequests.size(), dialogs);
    // Only the first request is checked; repeated dialogs are counted above.
    const OperatorPrompts::FileRequest &request = m_prompts.fileRequests.first();
    QCOMPARE(request.mode, OperatorPrompts::FileMode::OpenAny);
    QCOMPARE(request.title, QStringLiteral("Protokolldatei öffnen"));
    QCOMPARE(request.presetPath, m_dir->path() + QStringLiteral("/logfile"));
    QCOMPARE(
        request.filter, QStringLiteral("Protokolldateien (*.LOG)|*.log|Alle Dateien (*.*)|*.*"));
    // Each queued button answers exactly one replace question, so the question count equals the
    // answer count.
    QCOMPARE(m_prompts.messages.size(), answers.size());
    for (const QString &question : std::as_const(m_prompts.messages))
        QCOMPARE(question, QStringLiteral("Bestehende Datei ersetzen - ") + path + u'?');
    QCOMPARE(m_capture->isOpen(), capturing);
    QCOMPARE(m_commands->openLogEnabled(), !capturing);
    QCOMPARE(m_commands->closeLogEnabled(), capturing);
    if (capturing) {
        QCOMPARE(caption.size(), 1);
        QCOMPARE(caption.first().first().toString(), QStringLiteral("Telvarin - ruf.log"));
        // The pair is (open enabled, close enabled), matching the two checks above.
        QCOMPARE(states.first(), (QVariantList {false, true}));
    } else {
        QVERIFY(caption.isEmpty());
    }
    // The capture is closed before the file is read back.
    m_capture->close();
    QCOMPARE(contentOf(path), after);
}

void TestCaptureCommands::openNeedsTheLogin()
{
    // With the gate refusing, no file dialog is shown and nothing opens.
    m_login.loggedIn = false;
    m_commands->mnuOpenLog_Click();
    QCOMPARE(m_login.gateRuns, 1);
    QVERIFY(m_prompts.fileRequests.isEmpty());
    QVERIFY(!m_capture->isOpen());

    // Once the gate logs the operator in, the same click goes on to the file dialog.
    m_login.loginAtGate = true;
    m_commands->mnuOpenLog_Click();
    QCOMPARE(m_prompts.fileRequests.size(), 1);
}

void TestCaptureCommands::openFailureIsShownAndLeavesNothingOpen()
{
    // A file in a folder that does not exist cannot be opened.
    m_prompts.fileAnswers.enqueue(m_dir->filePath(QStringLiteral("no/such/folder/logfile")));
    m_commands->mnuOpenLog_Click();
    QCOMPARE(m_prompts.messages.size(), 1);
    QVERIFY(!m_prompts.messages.first().isEmpty());
    QCOMPARE(m_prompts.icons.first(), OperatorPrompts::Icon::Exclamation);
    QVERIFY(!m_capture->isOpen());
    QVERIFY(m_commands->openLogEnabled());
    QCOMPARE(m_commands->caption(), QStringLiteral("Telvarin"));
}

void TestCaptureCommands::closeNeedsNoLogin()
{
    m_prompts.fileAnswers.enqueue(m_dir->filePath(QStringLiteral("logfile")));
    m_commands->mnuOpenLog_Click();
    QVERIFY(m_capture->isOpen());
    // Logging out after opening shows that closing never runs the gate.
    m_login.loggedIn = false;
    // The spies start after the open, so their first entries come from the close.
    QSignalSpy caption(m_commands.get(), &CaptureCommands::captionChanged);
    QSignalSpy states(m_commands.get(), &CaptureCommands::menuStatesChanged);
    m_commands->mnuCloseLog_Click();
    QVERIFY(!m_capture->isOpen());
    QCOMPARE(m_login.gateRuns, 0);
    QCOMPARE(caption.first().first().toString(), QStringLiteral("Telvarin"));
    QCOMPARE(states.first(), (QVariantList {true, false}));
}

TELVARIN_TEST_MAIN(TestCaptureCommands)
#include "tst_capturecommands.moc"
