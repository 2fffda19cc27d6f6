#include "adapters/JournalPrompts.h"
#include "support/TestMain.h"

#include <cstdio>

// Prompts of a service: each one in the journal with the answer that keeps calls flowing.
class TestJournalPrompts : public QObject
{
    Q_OBJECT
private slots:
    void answerKeepsCallsFlowing_data();
    void answerKeepsCallsFlowing();
    void everyPromptIsOneJournalLine();
};

using Button = OperatorPrompts::Button;
Q_DECLARE_METATYPE(QList<Button>)

void TestJournalPrompts::answerKeepsCallsFlowing_data()
{
    QTest::addColumn<QList<Button>>("buttons");
    QTest::addColumn<Button>("answer");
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
    std::FILE *journal = std::tmpfile();
    QVERIFY(journal);
    JournalPrompts prompts(journal);
    QCOMPARE(prompts.message(QStringLiteral("Schnittstelle\r\nnicht vorhanden"),
                 OperatorPrompts::Icon::Exclamation, {}, {}),
        Button::Ok);
    QCOMPARE(
        prompts.inputText(QStringLiteral("Zimmer"), QStringLiteral("Ruf"), QStringLiteral("1")),
        std::nullopt);
    QCOMPARE(prompts.inputSecret(QStringLiteral("Bitte altes Paßwort eingeben:"),
                 QStringLiteral("Neues Paßwort vergeben")),
        std::nullopt);
    QCOMPARE(prompts.openFileName(QStringLiteral("/var/lib/telvarin"), QStringLiteral("*.prf")),
        QString());
    std::rewind(journal);
    char buffer[1024] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, journal);
    std::fclose(journal);
    QCOMPARE(QString::fromUtf8(buffer, static_cast<qsizetype>(n)).split(u'\n'),
        (QStringList {QStringLiteral("Meldung: Schnittstelle / nicht vorhanden -> OK"),
            QStringLiteral("Eingabe: Ruf: Zimmer -> Abbrechen"),
            QStringLiteral(
                "Eingabe: Neues Paßwort vergeben: Bitte altes Paßwort eingeben: -> Abbrechen"),
            QStringLiteral("Dateiauswahl: /var/lib/telvarin -> Abbrechen"), QString()}));
}

TELVARIN_TEST_MAIN(TestJournalPrompts)
#include "tst_journalprompts.moc"
