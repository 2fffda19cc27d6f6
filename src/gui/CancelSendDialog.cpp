/*
 * Shows a log replay's progress in a fixed-size dialog that stays on top, and is driven only by
 * the LogReplay signals. The started signal fills the label, resets the bar and brings the dialog
 * forward, progress moves the bar, and finished hides it. Cancelling by the button, by Escape or
 * by a close from the system only asks the replay to stop, so the dialog stays up until finished
 * arrives. While the replay runs, the dialog raises itself again whenever it loses activation.
 */
#include "gui/CancelSendDialog.h"

#include "tools/LogReplay.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The bar counts in thousandths of the transfer, so its resolution does not depend on the size of
// the file.
constexpr int kProgressSteps = 1000;
// Never narrower than this, as wide as the text needs up to three quarters of the screen.
constexpr int kLeastWidth = 360;

} // namespace

CancelSendDialog::CancelSendDialog(LogReplay &replay, QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
    , m_replay(replay)
    , m_Label1(new QLabel(this))
    , m_progress(new QProgressBar(this))
{
    setObjectName(QStringLiteral("frmCancelSend"));
    setWindowTitle(QStringLiteral("Protokolldatei übertragen"));
    setAttribute(Qt::WA_QuitOnClose, false);
    m_Label1->setObjectName(QStringLiteral("Label1"));
    m_Label1->setTextFormat(Qt::PlainText);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, kProgressSteps);
    auto *Command1 = new QPushButton(QStringLiteral("Abbrechen"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_Label1);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    // With SetFixedSize the dialog always takes its layout's size hint, so it grows and shrinks
    // with the label text.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const QMargins margins = layout->contentsMargins();
    // The bar's least width leaves room for the layout margins, so the dialog as a whole is at
    // least kLeastWidth wide; with margins of 11 on each side the bar gets at least 338 pixels.
    m_progress->setMinimumWidth(kLeastWidth - margins.left() - margins.right());

    connect(Command1, &QPushButton::clicked, this, &CancelSendDialog::reject);
    connect(&m_replay, &LogReplay::started, this, [this](const QString &label) {
        showLabel(label);
        m_progress->setValue(0);
        show();
        raise();
        activateWindow();
    });
    connect(&m_replay, &LogReplay::progress, this, &CancelSendDialog::showProgress);
    connect(&m_replay, &LogReplay::finished, this, &QWidget::hide);
}

void CancelSendDialog::showLabel(const QString &label)
{
    const QMargins margins = layout()->contentsMargins();
    // Example: on a screen 1920 pixels wide with margins of 11 on each side, widest is 1440 - 22 =
    // 1418 pixels.
    const int widest =
        screen()->availableGeometry().width() * 3 / 4 - margins.left() - margins.right();
    // A long path loses its middle; its start and the file's name stay readable.
    m_Label1->setText(m_Label1->fontMetrics().elidedText(label, Qt::ElideMiddle, widest));
    m_Label1->setToolTip(label);
}

void CancelSendDialog::showProgress(qint64 done, qint64 total)
{
    // Example: 512 of 2048 bytes gives 512 * 1000 / 2048 = 250. A total of zero or less shows a
    // full bar instead of dividing by zero.
    const qint64 steps = total > 0 ? done * kProgressSteps / total : kProgressSteps;
    m_progress->setValue(static_cast<int>(steps));
}

void CancelSendDialog::reject()
{
    // QDialog::reject is not called, so the dialog neither hides nor ends an exec loop here.
    m_replay.cancel();
}

void CancelSendDialog::closeEvent(QCloseEvent *event)
{
    // The close is ignored so the window stays up; the replay's finished signal is what hides it.
    event->ignore();
    reject();
}

void CancelSendDialog::changeEvent(QEvent *event)
{
    // The base handling runs first. Then, if the dialog lost activation while it is still shown
    // and the replay is running, it is raised back in front.
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()
        && m_replay.running())
        raise();
}
