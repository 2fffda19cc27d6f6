#pragma once

#include <QDialog>

class LogReplay;
class QLabel;
class QProgressBar;

// frmCancelSend: shown while a capture file is transferred, in front of every other window,
// with the file being sent, how far the transfer has got and the button that cancels it
// ("Abbrechen" or Escape).
class CancelSendDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CancelSendDialog(LogReplay &replay, QWidget *parent = nullptr);

    // "Abbrechen" and the Escape key: the transfer stops after the block in progress; the
    // dialog goes when the transfer has ended.
    void reject() override;

protected:
    // It has no close box; a close asked for by the system cancels as well.
    void closeEvent(QCloseEvent *event) override;
    // While the transfer runs it comes back in front when another window takes the focus.
    void changeEvent(QEvent *event) override;

private:
    // The label grows with its text; a text too wide for the screen loses its middle, and the
    // tool tip keeps it whole.
    void showLabel(const QString &label);
    void showProgress(qint64 done, qint64 total);

    LogReplay &m_replay;
    QLabel *m_Label1;
    QProgressBar *m_progress;
};
