#include "adapters/WidgetPrompts.h"
#include "support/TestMain.h"

#include <QTimer>

namespace {

// Asks the operator in the way the row names; the answer as text.
QString ask(WidgetPrompts &prompts, const QString &kind)
{
    if (kind == u"message") {
        const auto button =
            prompts.message(QStringLiteral("Weiter?"), OperatorPrompts::Icon::Question,
                {OperatorPrompts::Button::Yes, OperatorPrompts::Button::No}, QString());
        return button == OperatorPrompts::Button::Cancel ? QStringLiteral("Cancel")
                                                         : QStringLiteral("other");
    }
    if (kind == u"input") {
        return prompts.inputText(QStringLiteral("Zimmer:"), QStringLiteral("Eingabe"), "12")
            .value_or(QStringLiteral("nothing"));
    }
    const QString file = prompts.openFileName(QStringLiteral("/tmp/*.prf"), QStringLiteral("*"));
    return file.isEmpty() ? QStringLiteral("nothing") : file;
}

} // namespace

class TestWidgetPrompts : public QObject
{
    Q_OBJECT
private slots:
    void promptsEndWithTheProgram_data();
    void promptsEndWithTheProgram();
    void fileFilters_data();
    void fileFilters();
};

// A prompt open when the program begins to end is closed and answers Cancel or nothing; one
// asked afterwards answers the same at once, without a dialog.
void TestWidgetPrompts::promptsEndWithTheProgram_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("answer");
    QTest::newRow("message box") << "message"
                                 << "Cancel";
    QTest::newRow("input box") << "input"
                               << "nothing";
    QTest::newRow("file dialog") << "file"
                                 << "nothing";
}

void TestWidgetPrompts::promptsEndWithTheProgram()
{
    QFETCH(QString, kind);
    QFETCH(QString, answer);
    WidgetPrompts prompts;
    QWidget *shown = nullptr;
    QTimer::singleShot(0, this, [&] {
        shown = QApplication::activeModalWidget();
        prompts.endPrompts();
    });
    QCOMPARE(ask(prompts, kind), answer);
    QVERIFY(shown != nullptr);

    // A dialog left open by mistake is closed here, so that the test ends all the same.
    bool stuck = false;
    QTimer guard;
    connect(&guard, &QTimer::timeout, this, [&] {
        if (QWidget *open = QApplication::activeModalWidget()) {
            stuck = true;
            open->close();
        }
    });
    guard.start(0);
    QCOMPARE(ask(prompts, kind), answer);
    QVERIFY(!stuck);
}

// The file dialogs' filters, given as description and pattern pairs, as Qt's name filters.
void TestWidgetPrompts::fileFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("nameFilters");
    QTest::newRow("capture files") << "Protokolldateien (*.LOG)|*.log|Alle Dateien (*.*)|*.*"
                                   << "Protokolldateien (*.log);;Alle Dateien (*)";
    QTest::newRow("description without pattern") << "Geb.SatzProfile|*.prf"
                                                 << "Geb.SatzProfile (*.prf)";
    QTest::newRow("several patterns") << "Texte (*.log;*.txt)|*.log;*.txt"
                                      << "Texte (*.log *.txt)";
    QTest::newRow("a Qt filter as it is") << "Profile (*.prf);;Alle (*)"
                                          << "Profile (*.prf);;Alle (*)";
}

void TestWidgetPrompts::fileFilters()
{
    QFETCH(QString, filter);
    QFETCH(QString, nameFilters);
    QCOMPARE(WidgetPrompts::qtNameFilter(filter), nameFilters);
}

TELVARIN_TEST_MAIN(TestWidgetPrompts)
#include "tst_widgetprompts.moc"
