/*
 * Tests the profile teaching dialog, which runs modally through its static run over a TeachingRig.
 * init gives every test a fresh temporary directory with a stored profile, builds the rig on it,
 * feeds it one record and prepares the sample. Each test hands runWith an action that a zero-delay
 * timer performs while the modal dialog is open. runWith then closes the dialog if it is still
 * visible and checks that teaching was active during the run and inactive after it. The sliders
 * are QScrollBars whose start and length cut kRecord into the shown lists and set profile fields.
 */
#include "gui/ProfileTeachingDialog.h"
#include "support/TabOrder.h"
#include "support/TeachingRig.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// With 1-based positions, a start and a length cut this record: 5 and 4 give "0456", 10 and 8 give
// "Station3", 1 and 2 give "12".
const QString kRecord = QStringLiteral("12  0456 Station3 Bett");

// What a list box shows: its lines.
QStringList linesOf(const QListWidget *list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

} // namespace

class TestProfileTeachingDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void controls_data();
    void controls();
    void labelsAndWindow();
    void slidersShowTheCutAndChangeTheProfile();
    void typedValuesReachTheProfile();
    void okSavesThroughTheFileDialog_data();
    void okSavesThroughTheFileDialog();
    void closeBoxEndsTheTeaching();
    void keyboardFollowsTheLayout();
    void sampleInFixedPitch();

private:
    // Runs the dialog modally as the menu does, with the action while it is open.
    void runWith(const std::function<void(ProfileTeachingDialog &)> &action);
    template<typename T> static T *child(const QWidget &dialog, const char *name)
    {
        return dialog.findChild<T *>(QString::fromLatin1(name));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TeachingRig> m_t;
};

void TestProfileTeachingDialog::init()
{
    // Replacing the directory and rig each time keeps every test starting from the stored profile
    // and this one record.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(TeachingRig::writeProfile(m_dir->path()));
    m_t = std::make_unique<TeachingRig>(m_dir->path());
    m_t->receive(kRecord);
    m_t->teaching.prepareSample();
}

void TestProfileTeachingDialog::runWith(const std::function<void(ProfileTeachingDialog &)> &action)
{
    bool ran = false;
    // A zero-delay timer fires only once run's modal loop is spinning, so activeModalWidget is the
    // dialog by then; run itself blocks until the dialog closes.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<ProfileTeachingDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        // Teaching must be active while the dialog is open; it is checked inactive once run
        // returns.
        QVERIFY(m_t->profile.Lernen_aktiv());
        action(*dialog);
        // Set only after the action returns, so QVERIFY(ran) fails when the timer's own checks
        // stopped it first.
        ran = true;
        // Closes the dialog only when the action left it open; OK, for one, already closes it.
        if (dialog->isVisible())
            dialog->close();
    });
    ProfileTeachingDialog::run(m_t->teaching, nullptr);
    QVERIFY(ran);
    QVERIFY(!m_t->profile.Lernen_aktiv());
}

// Each row: a slider, its range, and its value after opening over the stored profile.
void TestProfileTeachingDialog::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    // The values come from the stored profile and match the cuts in the kRecord comment, with
    // Nst_L, Kostenstelle_L and Erkennung_L as lengths.
    QTest::newRow("Nst") << "Nst" << 1 << 180 << 5;
    QTest::newRow("Nst_L") << "Nst_L" << 0 << 10 << 4;
    QTest::newRow("Kostenstelle") << "Kostenstelle" << 1 << 180 << 10;
    QTest::newRow("Kostenstelle_L") << "Kostenstelle_L" << 0 << 20 << 8;
    QTest::newRow("Erkennung") << "Erkennung" << 1 << 180 << 1;
    QTest::newRow("Erkennung_L") << "Erkennung_L" << 0 << 10 << 2;
}

void TestProfileTeachingDialog::controls()
{
    QFETCH(QString, name);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    runWith([&](ProfileTeachingDialog &dialog) {
        auto *bar = dialog.findChild<QScrollBar *>(name);
        QVERIFY(bar != nullptr);
        QCOMPARE(bar->orientation(), Qt::Horizontal);
        QCOMPARE(bar->minimum(), minimum);
        QCOMPARE(bar->maximum(), maximum);
        QCOMPARE(bar->value(), value);
    });
}

void TestProfileTeachingDialog::labelsAndWindow()
{
    runWith([&](ProfileTeachingDialog &dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ESPA Protokoll anpassen"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes make the window fixed in size.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QCOMPARE(child<QLineEdit>(dialog, "Text1")->text(), QStringLiteral("Nst"));
        QCOMPARE(child<QLineEdit>(dialog, "Text17")->text(), QStringLiteral("Infotext"));
        auto *Text9 = child<QLineEdit>(dialog, "Text9");
        QCOMPARE(Text9->text(), QStringLiteral("Erken.Zeichen"));
        // The text of Text9 is expected in green.
        QCOMPARE(Text9->palette().color(QPalette::Text), QColor(0x00, 0x80, 0x00));
        for (const char *name : {"Text1", "Text17", "Text9"})
            QVERIFY(child<QLineEdit>(dialog, name)->isReadOnly());
        auto *Label1 = child<QLabel>(dialog, "Label1");
        QCOMPARE(Label1->text(), QStringLiteral("Datensatzlänge:"));
        QVERIFY(Label1->font().bold());
        QCOMPARE(child<QPushButton>(dialog, "ok")->text(), QStringLiteral("OK"));

        // As opened: the sample, the cuts of the stored profile, the record length.
        QCOMPARE(linesOf(child<QListWidget>(dialog, "List1")), QStringList {kRecord});
        QCOMPARE(linesOf(child<QListWidget>(dialog, "List2")), QStringList {"0456"});
        QCOMPARE(linesOf(child<QListWidget>(dialog, "List18")), QStringList {"Station3"});
        auto *Text21 = child<QLineEdit>(dialog, "Text21");
        QCOMPARE(Text21->text(), QStringLiteral("12"));
        QCOMPARE(Text21->palette().color(QPalette::Text), QColor(Qt::black));
        // The record length is shown as stored in the profile, not counted from kRecord.
        QCOMPARE(child<QLineEdit>(dialog, "Datensatzl_")->text(), QStringLiteral("15"));
    });
}

void TestProfileTeachingDialog::slidersShowTheCutAndChangeTheProfile()
{
    runWith([&](ProfileTeachingDialog &dialog) {
        // Start 1 with length 8 cuts positions 1 to 8: "12  0456".
        child<QScrollBar>(dialog, "Nst")->setValue(1);
        child<QScrollBar>(dialog, "Nst_L")->setValue(8);
        QCOMPARE(linesOf(child<QListWidget>(dialog, "List2")), QStringList {"12  0456"});
        QCOMPARE(m_t->profile.values().Nst_, 1);
        QCOMPARE(m_t->profile.values().Nst_E, 8);

        // The keyboard moves a slider as the mouse does.
        auto *Kostenstelle = child<QScrollBar>(dialog, "Kostenstelle");
        Kostenstelle->setFocus();
        // Right arrow moves one step, 10 to 11, so the cut of 8 from position 11 is "tation3 ",
        // ending in the space before "Bett".
        QTest::keyClick(Kostenstelle, Qt::Key_Right);
        QCOMPARE(m_t->profile.values().Kostenstelle_, 11);
        QCOMPARE(linesOf(child<QListWidget>(dialog, "List18")), QStringList {"tation3 "});

        // Start 5 with the stored length 2 gives "04", which appears both in Text21 and in the
        // profile.
        child<QScrollBar>(dialog, "Erkennung")->setValue(5);
        QCOMPARE(child<QLineEdit>(dialog, "Text21")->text(), QStringLiteral("04"));
        QCOMPARE(m_t->profile.values().Erkennungszeichen, QStringLiteral("04"));
    });
}

void TestProfileTeachingDialog::typedValuesReachTheProfile()
{
    runWith([&](ProfileTeachingDialog &dialog) {
        auto *Text21 = child<QLineEdit>(dialog, "Text21");
        Text21->selectAll();
        // Typed text becomes the identifier directly; the Erkennung slider stays at 1.
        QTest::keyClicks(Text21, QStringLiteral("*R"));
        QCOMPARE(m_t->profile.values().Erkennungszeichen, QStringLiteral("*R"));
        QCOMPARE(child<QScrollBar>(dialog, "Erkennung")->value(), 1);
        auto *Datensatzl = child<QLineEdit>(dialog, "Datensatzl_");
        Datensatzl->selectAll();
        // "20.5" reaches the profile as 20.
        QTest::keyClicks(Datensatzl, QStringLiteral("20.5"));
        QCOMPARE(m_t->profile.values().Datensatz_Laenge, qint16(20));
    });
}

// OK copies the sliders into the profile and asks where to save it; the dialog closes
// whether a file was chosen or not.
void TestProfileTeachingDialog::okSavesThroughTheFileDialog_data()
{
    QTest::addColumn<bool>("chosen");
    QTest::newRow("file chosen") << true;
    QTest::newRow("save cancelled") << false;
}

void TestProfileTeachingDialog::okSavesThroughTheFileDialog()
{
    QFETCH(bool, chosen);
    const QString target = m_dir->filePath(QStringLiteral("neu.prf"));
    // The file dialog's answer is queued before the dialog runs; an empty answer stands for a
    // cancelled save.
    m_t->prompts.fileAnswers.enqueue(chosen ? target : QString());
    runWith([&](ProfileTeachingDialog &dialog) {
        child<QScrollBar>(dialog, "Nst_L")->setValue(3);
        QTest::mouseClick(child<QPushButton>(dialog, "ok"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
    });
    // Exactly one save request either way. The active profile becomes the chosen file's name
    // without its directory, or stays "anlage.prf" when cancelled; the slider change reaches the
    // profile in both cases.
    QCOMPARE(m_t->prompts.fileRequests.size(), 1);
    QCOMPARE(m_t->settings.aktives_Profil,
        chosen ? QStringLiteral("neu.prf") : QStringLiteral("anlage.prf"));
    QCOMPARE(QFile::exists(target), chosen);
    QCOMPARE(m_t->profile.values().Nst_E, 3);
}

void TestProfileTeachingDialog::closeBoxEndsTheTeaching()
{
    // The close box asks for no file, and runWith still checks that teaching has ended.
    runWith([&](ProfileTeachingDialog &dialog) { dialog.close(); });
    QVERIFY(m_t->prompts.fileRequests.isEmpty());
}

// The dialog opens on its first slider; Tab goes row by row, left to right; the slider that has
// the keyboard shows it.
void TestProfileTeachingDialog::keyboardFollowsTheLayout()
{
    QStringList order;
    bool marked = false;
    runWith([&](ProfileTeachingDialog &dialog) {
        // Before any key is pressed.
        auto *slider = dialog.findChild<QWidget *>(QStringLiteral("Nst"));
        QTRY_COMPARE(QApplication::focusWidget(), slider);
        // The focused slider's look is kept as a reference, then focus moves away; marked is true
        // only if the slider looks different without focus.
        const QImage focused = slider->grab().toImage();
        dialog.findChild<QWidget *>(QStringLiteral("Nst_L"))->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(!slider->hasFocus());
        marked = slider->grab().toImage() != focused;
        // Focus goes back to Nst so the order read next starts there; Text21 comes between
        // Erkennung and Erkennung_L.
        slider->setFocus();
        order = tabOrder(dialog);
    });
    QCOMPARE(order, (QStringList {"Nst", "Nst_L", "Kostenstelle", "Kostenstelle_L", "Erkennung",
                        "Text21", "Erkennung_L", "Datensatzl_", "ok"}));
    QVERIFY2(marked, "the slider with the keyboard looks like the others");
}

// The sample record and its cuts in a font of fixed pitch, so that positions can be counted.
void TestProfileTeachingDialog::sampleInFixedPitch()
{
    runWith([](ProfileTeachingDialog &dialog) {
        for (const char *name : {"List1", "List2", "List18"}) {
            // QFontInfo reports the font actually resolved, not just the one requested.
            const QFontInfo font(dialog.findChild<QWidget *>(QString::fromLatin1(name))->font());
            QVERIFY2(font.fixedPitch(), name);
        }
    });
}

TELVARIN_TEST_MAIN(TestProfileTeachingDialog)
#include "tst_profileteachingdialog.moc"
