#include "config/Settings.h"
#include "fakes/FakeLoginGate.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeRecordDecoder.h"
#include "fakes/FakeSerialPort.h"
#include "gui/CancelSendDialog.h"
#include "intake/ReceiveEngine.h"
#include "intake/RecordProfile.h"
#include "support/TestMain.h"
#include "tools/LogReplay.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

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
    void start(const QByteArray &content);

    std::unique_ptr<QTemporaryDir> m_dir;
    Settings m_settings;
    RecordProfile m_profile;
    FakeSerialPort m_port;
    FakeRecordDecoder m_decoder;
    FakePrompts m_prompts;
    FakeLoginGate m_login;
    std::unique_ptr<ReceiveEngine> m_engine;
    std::unique_ptr<LogReplay> m_replay;
    std::unique_ptr<CancelSendDialog> m_dialog;
    QString m_path;
};

void TestCancelSendDialog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("ruf.log"));
    m_login.loggedIn = true;
    m_decoder = FakeRecordDecoder();
    m_engine = std::make_unique<ReceiveEngine>(
        ReceiveEngine::Services {m_port, m_profile, m_settings, m_decoder});
    m_replay = std::make_unique<LogReplay>(
        LogReplay::Services {m_dir->path(), *m_engine, m_port, m_login, m_prompts, kBlockSize});
    m_dialog = std::make_unique<CancelSendDialog>(*m_replay);
}

void TestCancelSendDialog::start(const QByteArray &content)
{
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    m_prompts.fileAnswers.enqueue(m_path);
    m_replay->mnuSendText_Click();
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
    m_replay->tick();
    m_replay->tick();
    QCOMPARE(progress->value(), progress->maximum() / 2);

    // A close asked for by the system does not hide it: it cancels.
    m_dialog->close();
    QVERIFY(m_dialog->isVisible());
    m_replay->tick();
    QVERIFY(!m_replay->running());
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_decoder.records.size(), 2);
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
    m_replay->tick();
    if (escape)
        QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    else
        QTest::mouseClick(
            m_dialog->findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
    QCOMPARE(m_replay->Uebertragung_Abbruch(), qint16(-1));
    QVERIFY(m_dialog->isVisible());
    m_replay->tick();
    QVERIFY(!m_replay->running());
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_decoder.records, QStringList {QStringLiteral("12 a")});
}

TELVARIN_TEST_MAIN(TestCancelSendDialog)
#include "tst_cancelsenddialog.moc"
