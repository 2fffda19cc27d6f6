#include "adapters/GermanQtTexts.h"
#include "desktop/WidgetPrompts.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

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

// Runs `look` on the prompt as soon as it is open, then closes it with `answer`.
void whenOpen(QObject *context, const std::function<void(QWidget *)> &look,
    const std::function<void(QWidget *)> &answer)
{
    QTimer::singleShot(0, context, [look, answer] {
        QWidget *open = QApplication::activeModalWidget();
        if (!open) {
            QTest::qFail("no prompt is open", __FILE__, __LINE__);
            return;
        }
        look(open);
        answer(open);
    });
}

QStringList buttonTexts(const QWidget *dialog)
{
    QStringList texts;
    for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        if (button->isVisible())
            texts << button->text().remove(u'&');
    }
    texts.sort();
    return texts;
}

} // namespace

class TestWidgetPrompts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void promptsEndWithTheProgram_data();
    void promptsEndWithTheProgram();
    void fileFilters_data();
    void fileFilters();
    void secretsAreMasked();
    void boxStandsOnTheAskingWindow();
    void qtTextsInGerman();
    void fileDialogShowsFilterAsWritten();
};

void TestWidgetPrompts::initTestCase()
{
    QVERIFY2(installGermanQtTexts(*qApp), "qtbase_de is not installed");
}

// What is typed into a prompt for a secret is never shown; the prompt is wide enough for its
// whole title, and the answer is what was typed.
void TestWidgetPrompts::secretsAreMasked()
{
    WidgetPrompts prompts;
    const QString title = QStringLiteral("Neues Paßwort vergeben");
    QString shown;
    int width = 0;
    int titleWidth = 0;
    whenOpen(
        this,
        [&](QWidget *open) {
            auto *entry = open->findChild<QLineEdit *>();
            QTest::keyClicks(entry, QStringLiteral("geheim"));
            shown = entry->displayText();
            width = open->width();
            QFont bold = open->font();
            bold.setBold(true);
            titleWidth = QFontMetrics(bold).horizontalAdvance(title);
        },
        [](QWidget *open) { static_cast<QDialog *>(open)->accept(); });
    QCOMPARE(prompts.inputSecret(QStringLiteral("Bitte neues Paßwort eingeben:"), title),
        std::optional(QStringLiteral("geheim")));
    QCOMPARE(shown.size(), 6);
    QVERIFY2(!shown.contains(u'g'), qPrintable(shown));
    QVERIFY2(width > titleWidth + 60,
        qPrintable(QStringLiteral("%1 <= %2 + 60").arg(width).arg(titleWidth)));
}

// A message box belongs to the window that asked: it stands above it, and once it is
// acknowledged that window is active again, so that what the operator types next goes there.
void TestWidgetPrompts::boxStandsOnTheAskingWindow()
{
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.show();
    QWidget asking(&main, Qt::Tool);
    asking.setWindowTitle(QStringLiteral("asking"));
    auto *entry = new QLineEdit(&asking);
    asking.show();
    asking.activateWindow();
    entry->setFocus();
    QTRY_COMPARE(QApplication::activeWindow(), &asking);
    WidgetPrompts prompts(&main);
    QWidget *parent = nullptr;
    whenOpen(
        this, [&](QWidget *open) { parent = open->parentWidget(); },
        [](QWidget *open) { static_cast<QDialog *>(open)->accept(); });
    prompts.message(QStringLiteral("Ungültiges Kennwort."), OperatorPrompts::Icon::None, {}, {});
    QCOMPARE(parent, &asking);
    QTRY_COMPARE(QApplication::activeWindow(), &asking);
}

// Qt's own buttons read German.
void TestWidgetPrompts::qtTextsInGerman()
{
    WidgetPrompts prompts;
    QStringList texts;
    whenOpen(
        this, [&](QWidget *open) { texts = buttonTexts(open); },
        [](QWidget *open) { static_cast<QDialog *>(open)->reject(); });
    prompts.message(QStringLiteral("Weiter?"), OperatorPrompts::Icon::Question,
        {OperatorPrompts::Button::Yes, OperatorPrompts::Button::No,
            OperatorPrompts::Button::Cancel},
        QString());
    QCOMPARE(texts, (QStringList {"Abbrechen", "Ja", "Nein"}));

    whenOpen(
        this, [&](QWidget *open) { texts = buttonTexts(open); },
        [](QWidget *open) { static_cast<QDialog *>(open)->reject(); });
    prompts.inputText(QStringLiteral("Zimmer:"), QStringLiteral("Eingabe"), QString());
    QCOMPARE(texts, (QStringList {"Abbrechen", "OK"}));
}

// The file dialog speaks German and shows the filter as the caller wrote it; the filter
// matches names in any case.
void TestWidgetPrompts::fileDialogShowsFilterAsWritten()
{
    QTemporaryDir dir;
    for (const char *name : {"klein.log", "GROSS.LOG", "anders.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    WidgetPrompts prompts;
    QString filterShown;
    QStringList labels;
    QStringList listed;
    whenOpen(
        this,
        [&](QWidget *open) {
            filterShown =
                open->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))->currentText();
            for (const QLabel *label : open->findChildren<QLabel *>())
                labels << label->text().remove(u'&');
            const auto *view = open->findChild<QListView *>(QStringLiteral("listView"));
            QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(view->rootIndex()), 2, 5000);
            for (int row = 0; row < 2; ++row)
                listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
            listed.sort();
        },
        [](QWidget *open) { static_cast<QDialog *>(open)->reject(); });
    prompts.fileName({OperatorPrompts::FileMode::OpenAny, QStringLiteral("Protokolldatei öffnen"),
        dir.filePath(QStringLiteral("logfile")),
        QStringLiteral("Protokolldateien (*.LOG)|*.log|Alle Dateien (*.*)|*.*")});
    QCOMPARE(filterShown, QStringLiteral("Protokolldateien (*.LOG)"));
    QCOMPARE(listed, (QStringList {"GROSS.LOG", "klein.log"}));
    QVERIFY2(labels.contains(QStringLiteral("Suchen in:")), qPrintable(labels.join(u'|')));
    QVERIFY2(labels.contains(QStringLiteral("Dateiname:")), qPrintable(labels.join(u'|')));
}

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
                                   << "Protokolldateien (*.LOG);;Alle Dateien (*)";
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
