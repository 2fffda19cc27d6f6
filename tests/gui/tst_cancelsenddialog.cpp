/*
 * Drives the log-transfer cancel dialog through a ReplayRig whose replay is advanced by hand with
 * tick, so every step is deterministic. init gives each test and each data row a fresh rig and a
 * dialog tied to its replay. start feeds a file's content, and the rig's decoder collects the
 * records handed on. The tests check that the dialog appears with the transfer and shows its
 * progress and label, and that it fits long paths. They also check that a button, Escape or a
 * system close ends the transfer only at the next tick.
 */
#include "gui/CancelSendDialog.h"
#include "support/ReplayRig.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

namespace {

// With four-byte blocks, "12 a12 b12 c12 d" is four blocks, and each tick before a cancel hands
// one record, such as "12 a", to the decoder.
constexpr int kBlockSize = 4;

} // namespace

class TestCancelSendDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void shownWhileTheTransferRuns();
    void labelFitsItsText_data();
    void labelFitsItsText();
    void cancelStopsTheTransfer_data();
    void cancelStopsTheTransfer();

private:
    // Fails the running test when the rig cannot start the transfer.
    void start(const QByteArray &content) { QVERIFY(m_rig->start(content)); }

    std::unique_ptr<ReplayRig> m_rig;
    std::unique_ptr<CancelSendDialog> m_dialog;
    QString m_path;
};

void TestCancelSendDialog::init()
{
    m_rig = std::make_unique<ReplayRig>(kBlockSize);
    m_path = m_rig->capturePath();
    // The dialog is tied to the replay before any transfer starts, so it sees the start.
    m_dialog = std::make_unique<CancelSendDialog>(m_rig->replay);
}

void TestCancelSendDialog::shownWhileTheTransferRuns()
{
    QVERIFY(!m_dialog->isVisible());
    start("12 a12 b12 c12 d");
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Protokolldatei übertragen"));
    const Qt::WindowFlags flags = m_dialog->windowFlags();
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    QVERIFY(!(flags & Qt::WindowSystemMenuHint));
    QVERIFY(!(flags & Qt::WindowMinMaxButtonsHint));
    QCOMPARE(m_dialog->minimumSize(), m_dialog->maximumSize());
    QVERIFY(m_dialog->width() >= 360);
    QCOMPARE(m_dialog->findChild<QLabel *>(QStringLiteral("Label1"))->text(),
        QStringLiteral("Übertragung vom Logfile  ") + m_path);
    auto *Command1 = m_dialog->findChild<QPushButton *>(QStringLiteral("Command1"));
    QCOMPARE(Command1->text(), QStringLiteral("Abbrechen"));

    auto *progress = m_dialog->findChild<QProgressBar *>(QStringLiteral("progress"));
    QCOMPARE(progress->value(), 0);
    m_rig->replay.tick();
    m_rig->replay.tick();
    // After two of the four blocks, the bar stands at half its maximum.
    QCOMPARE(progress->value(), progress->maximum() / 2);

    // A close asked for by the system does not hide it: it cancels.
    m_dialog->close();
    QVERIFY(m_dialog->isVisible());
    m_rig->replay.tick();
    QVERIFY(!m_rig->replay.running());
    QVERIFY(!m_dialog->isVisible());
    // Only the two records ticked through before the close reach the decoder; the tick that ends
    // the transfer adds none.
    QCOMPARE(m_rig->decoder.records.size(), 2);
}

// Each row: how the operator cancels.
// The dialog grows with the file's name; a path too long for the screen loses its middle, so
// that the start of the label and the file's own name stay in sight, and is whole in the tip.
void TestCancelSendDialog::labelFitsItsText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("whole");
    QTest::newRow("short") << "/var/lib/telvarin/logfile" << true;
    QTest::newRow("longer than the least width")
        << "/var/lib/telvarin/Protokolle/Aufzeichnungen/Station-3/ruf.log" << true;
    QTest::newRow("longer than the screen")
        << QStringLiteral("/srv/")
               + QStringLiteral("Aufzeichnungen-der-Lichtrufanlage/").repeated(12)
               + QStringLiteral("ruf.log")
        << false;
}

void TestCancelSendDialog::labelFitsItsText()
{
    QFETCH(QString, path);
    QFETCH(bool, whole);
    const QString label = QStringLiteral("Übertragung vom Logfile  ") + path;
    // Emits started by hand, with no transfer, so only the label and the window's size are under
    // test.
    emit m_rig->replay.started(label);
    auto *Label1 = m_dialog->findChild<QLabel *>(QStringLiteral("Label1"));
    // Widths and the frame's place are only meaningful once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    QCOMPARE(Label1->text() == label, whole);
    QCOMPARE(Label1->toolTip(), label);
    QVERIFY(Label1->text().startsWith(QStringLiteral("Übertragung vom Logfile  /")));
    // The short row's path ends in "logfile", so only the other rows must keep "/ruf.log" in
    // sight.
    QVERIFY(Label1->text().endsWith(QStringLiteral("/ruf.log")) || path.endsWith(u"logfile"));
    QVERIFY2(Label1->width() >= Label1->sizeHint().width(),
        qPrintable(QStringLiteral("%1 < %2").arg(Label1->width()).arg(Label1->sizeHint().width())));
    QVERIFY(m_dialog->screen()->availableGeometry().contains(m_dialog->frameGeometry()));
    m_dialog->hide();
}

void TestCancelSendDialog::cancelStopsTheTransfer_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Abbrechen") << false;
    QTest::newRow("Escape") << true;
}

void TestCancelSendDialog::cancelStopsTheTransfer()
{
    QFETCH(bool, escape);
    start("12 a12 b12 c12 d");
    m_rig->replay.tick();
    if (escape)
        QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    else
        QTest::mouseClick(
            m_dialog->findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
    // The cancel is taken at once and reported as -1, yet the dialog stays until the next tick
    // ends the transfer.
    QCOMPARE(m_rig->replay.Uebertragung_Abbruch(), qint16(-1));
    QVERIFY(m_dialog->isVisible());
    m_rig->replay.tick();
    QVERIFY(!m_rig->replay.running());
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_rig->decoder.records, QStringList {QStringLiteral("12 a")});
}

TELVARIN_TEST_MAIN(TestCancelSendDialog)
#include "tst_cancelsenddialog.moc"
