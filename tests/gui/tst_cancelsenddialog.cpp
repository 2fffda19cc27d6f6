#include "gui/CancelSendDialog.h"
#include "support/ReplayRig.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

namespace {

constexpr int kBlockSize = 4;

} // namespace

class TestCancelSendDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void shownWhileTheTransferRuns();
    void cancelStopsTheTransfer_data();
    void cancelStopsTheTransfer();

private:
    void start(const QByteArray &content) { QVERIFY(m_rig->start(content)); }

    std::unique_ptr<ReplayRig> m_rig;
    std::unique_ptr<CancelSendDialog> m_dialog;
    QString m_path;
};

void TestCancelSendDialog::init()
{
    m_rig = std::make_unique<ReplayRig>(kBlockSize);
    m_path = m_rig->capturePath();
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
    QCOMPARE(m_dialog->findChild<QLabel *>(QStringLiteral("Label1"))->text(),
        QStringLiteral("Übertragung vom Logfile  ") + m_path);
    auto *Command1 = m_dialog->findChild<QPushButton *>(QStringLiteral("Command1"));
    QCOMPARE(Command1->text(), QStringLiteral("Abbrechen"));

    auto *progress = m_dialog->findChild<QProgressBar *>(QStringLiteral("progress"));
    QCOMPARE(progress->value(), 0);
    m_rig->replay.tick();
    m_rig->replay.tick();
    QCOMPARE(progress->value(), progress->maximum() / 2);

    // A close asked for by the system does not hide it: it cancels.
    m_dialog->close();
    QVERIFY(m_dialog->isVisible());
    m_rig->replay.tick();
    QVERIFY(!m_rig->replay.running());
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_rig->decoder.records.size(), 2);
}

// Each row: how the operator cancels.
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
    QCOMPARE(m_rig->replay.Uebertragung_Abbruch(), qint16(-1));
    QVERIFY(m_dialog->isVisible());
    m_rig->replay.tick();
    QVERIFY(!m_rig->replay.running());
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_rig->decoder.records, QStringList {QStringLiteral("12 a")});
}

TELVARIN_TEST_MAIN(TestCancelSendDialog)
#include "tst_cancelsenddialog.moc"
