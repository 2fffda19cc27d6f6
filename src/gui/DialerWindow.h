#pragma once

#include <QWidget>

// to_Modem_send and to_Modem_send2, the windows of the two dial-out lines: hidden while the
// program runs and shown only for the modem analysis. They display nothing of the dialling.
class DialerWindow : public QWidget
{
    Q_OBJECT
public:
    explicit DialerWindow(const QString &name, QWidget *parent = nullptr);

signals:
    // The window's close button; the window itself stays as it is.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
};
