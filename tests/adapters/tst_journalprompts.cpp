/*
 * Tests JournalPrompts, which answers every prompt unattended and writes it as one line to a stdio
 * stream. unattendedAnswer chooses the button for each button set. Each prompt method writes a
 * line with a syslog priority prefix "<n>" and returns that answer, or nothing for inputs and file
 * choices. JournalStream backs each test with a temporary file, so the lines written can be read
 * back and compared.
 */
#include "adapters/JournalPrompts.h"
#include "support/TestMain.h"

#include <cstdio>

// Prompts of a service: each one in the journal with the answer that keeps calls flowing, and
// with the priority prefix that journald reads.
class TestJournalPrompts : public QObject
{
    Q_OBJECT
private slots:
    void answerKeepsCallsFlowing_data();
    void answerKeepsCallsFlowing();
    void everyPromptIsOneJournalLine();
    void messagePriorityFollowsItsIcon_data();
    void messagePriorityFollowsItsIcon();
};

using Button = OperatorPrompts::Button;
using Icon = OperatorPrompts::Icon;
// Lets QList<Button> serve as a QTest data column type.
Q_DECLARE_METATYPE(QList<Button>)

namespace {

// Everything written to the journal stream since it was made.
class JournalStream
{
public:
    // std::tmpfile may return null, so the tests check file() before handing it on.
    JournalStream()
        : m_file(std::tmpfile())
    {
    }
    ~JournalStream()
    {
        if (m_file)
            std::fclose(m_file);
    }
    // A copy would fclose the same FILE a second time in its destructor.
    JournalStream(const JournalStream &) = delete;
    JournalStream &operator=(const JournalStream &) = delete;

    std::FILE *file() const { return m_file; }
    QStringList lines() const
    {
        // Writes leave the position at the end, so reading restarts from the beginning.
        std::rewind(m_file);
        QByteArray content;
        char buffer[1024];
        while (const size_t n = std::fread(buffer, 1, sizeof buffer, m_file))
            content.append(buffer, static_cast<qsizetype>(n));
        // Each line ends with '\n', so the split yields a trailing empty string, which is why the
        // expected lists end with QString().
        return QString::fromUtf8(content).split(u'\n');
    }

private:
    std::FILE *m_file;
};

} // namespace

void TestJournalPrompts::answerKeepsCallsFlowing_data()
{
    QTest::addColumn<QList<Button>>("buttons");
    QTest::addColumn<Button>("answer");
    // With no buttons the message can only be acknowledged, so the answer is Ok.
    QTest::newRow("message") << QList<Button> {} << Button::Ok;
    QTest::newRow("stalled transfer")
        << QList<Button> {Button::Abort, Button::Retry, Button::Ignore} << Button::Ignore;
    QTest::newRow("write failure")
        << QList<Button> {Button::Retry, Button::Cancel} << Button::Cancel;
    QTest::newRow("quit question")
        << QList<Button> {Button::Yes, Button::No, Button::Cancel} << Button::Cancel;
    QTest::newRow("yes or no") << QList<Button> {Button::Yes, Button::No} << Button::No;
}

void TestJournalPrompts::answerKeepsCallsFlowing()
{
    QFETCH(QList<Button>, buttons);
    QFETCH(Button, answer);
    QCOMPARE(JournalPrompts::unattendedAnswer(buttons), answer);
}

void TestJournalPrompts::everyPromptIsOneJournalLine()
{
    JournalStream journal;
    QVERIFY(journal.file());
    JournalPrompts prompts(journal.file());
    // The CR LF inside the text becomes " / ", so the prompt stays one journal line.
    QCOMPARE(prompts.message(
                 QStringLiteral("Schnittstelle\r\nnicht vorhanden"), Icon::Exclamation, {}, {}),
        Button::Ok);
    // The title comes first in the line and the prompt follows it ("Ruf: Zimmer"); the default "1"
    // is not taken, and the input is reported as cancelled.
    QCOMPARE(
        prompts.inputText(QStringLiteral("Zimmer"), QStringLiteral("Ruf"), QStringLiteral("1")),
        std::nullopt);
    QCOMPARE(prompts.inputSecret(QStringLiteral("Bitte altes Paßwort eingeben:"),
                 QStringLiteral("Neues Paßwort vergeben")),
        std::nullopt);
    QCOMPARE(prompts.openFileName(QStringLiteral("/var/lib/telvarin"), QStringLiteral("*.prf")),
        QString());
    QCOMPARE(journal.lines(),
        (QStringList {QStringLiteral("<4>Meldung: Schnittstelle / nicht vorhanden -> OK"),
            QStringLiteral("<4>Eingabe: Ruf: Zimmer -> Abbrechen"),
            QStringLiteral(
                "<4>Eingabe: Neues Paßwort vergeben: Bitte altes Paßwort eingeben: -> Abbrechen"),
            QStringLiteral("<4>Dateiauswahl: /var/lib/telvarin -> Abbrechen"), QString()}));
}

// `journalctl -p warning` shows errors and warnings: a failure and a question that nobody
// answered are among them, a note is not.
void TestJournalPrompts::messagePriorityFollowsItsIcon_data()
{
    QTest::addColumn<Icon>("icon");
    QTest::addColumn<QString>("line");
    // The prefixes are syslog levels: Critical gives 3 (err), Exclamation and Question give 4
    // (warning), and Information and None give 6 (info).
    QTest::newRow("critical") << Icon::Critical
                              << QStringLiteral("<3>Meldung: Fehler: Platte voll -> Abbrechen");
    QTest::newRow("exclamation") << Icon::Exclamation
                                 << QStringLiteral("<4>Meldung: Fehler: Platte voll -> Abbrechen");
    QTest::newRow("question") << Icon::Question
                              << QStringLiteral("<4>Meldung: Fehler: Platte voll -> Abbrechen");
    QTest::newRow("information") << Icon::Information
                                 << QStringLiteral("<6>Meldung: Fehler: Platte voll -> Abbrechen");
    QTest::newRow("none") << Icon::None
                          << QStringLiteral("<6>Meldung: Fehler: Platte voll -> Abbrechen");
}

void TestJournalPrompts::messagePriorityFollowsItsIcon()
{
    QFETCH(Icon, icon);
    QFETCH(QString, line);
    JournalStream journal;
    QVERIFY(journal.file());
    JournalPrompts prompts(journal.file());
    // The trailing newline of the text is dropped, the title "Fehler" is put in front, and
    // Retry/Cancel is answered Cancel ("Abbrechen").
    prompts.message(QStringLiteral("Platte voll\n"), icon, {Button::Retry, Button::Cancel},
        QStringLiteral("Fehler"));
    QCOMPARE(journal.lines(), (QStringList {line, QString()}));
}

TELVARIN_TEST_MAIN(TestJournalPrompts)
#include "tst_journalprompts.moc"
