#pragma once

#include "supervision/OperatorLogin.h"

#include <QDialog>

class QLineEdit;
class WindowCentring;

// frmLogin, the modeless password dialog of the operator login: it reports what the operator
// did and leaves every decision to the login.
class LoginWindow : public QDialog, public LoginDialog
{
    Q_OBJECT
public:
    explicit LoginWindow(QWidget *parent = nullptr);

    // In its normal state with the focus in the password box; a closed dialog opens centred
    // on the screen with an empty box, an open one stays where it is with what is typed.
    void openDialog() override;
    bool isDialogOpen() const override { return isVisible(); }
    QString passwordText() const override;
    void selectPasswordText() override;
    void closeDialog() override;

    // "Abbrechen" or the Escape key: reported as a Cancel, the login closes the dialog.
    void reject() override;

signals:
    void okClicked();
    void cancelClicked();
    // The window's close button: the dialog has gone, but this is not a Cancel.
    void closedByWindow();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLineEdit *m_txtPassword;
    WindowCentring *m_centring;
};
