/*
 * Builds the login's password dialog and carries out the LoginDialog operations on it. OK,
 * Abbrechen and the window's close button each only emit a signal; the login itself opens, reads,
 * selects and closes the dialog through the interface methods. The password box is cleared
 * whenever the dialog opens from hidden and whenever it closes, so a typed password does not
 * outlive a closed dialog. Placing the dialog in the middle of the screen is left to
 * WindowCentring.
 */
#include "gui/LoginWindow.h"

#include "gui/WindowCentring.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// 4245 x 1590 twips at 15 twips per pixel.
constexpr QSize kDialogSize(283, 106);

} // namespace

LoginWindow::LoginWindow(QWidget *parent)
    : QDialog(parent,
        Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_txtPassword(new QLineEdit(this))
    , m_centring(new WindowCentring(*this))
{
    setWindowTitle(QStringLiteral("Telvarin Anmeldung"));
    setFixedSize(kDialogSize);
    // Closing the dialog never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_txtPassword->setObjectName(QStringLiteral("txtPassword"));
    m_txtPassword->setEchoMode(QLineEdit::Password);
    m_txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // '*'
    auto *label = new QLabel(QStringLiteral("&Passwort:"), this);
    // The buddy lets Alt+P put the focus in the password box.
    label->setBuddy(m_txtPassword);

    auto *cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    auto *cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto *entry = new QHBoxLayout;
    entry->addWidget(label);
    entry->addWidget(m_txtPassword, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(entry);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &LoginWindow::okClicked);
    connect(cmdCancel, &QPushButton::clicked, this, &LoginWindow::reject);
}

void LoginWindow::openDialog()
{
    // Minimised and maximised states are cleared even when the dialog is already visible.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    // Only a hidden dialog is cleared and centred, so an open one keeps both its place and its
    // text.
    if (!isVisible()) {
        m_txtPassword->clear();
        m_centring->centre();
        show();
    }
    raise();
    activateWindow();
    m_txtPassword->setFocus();
}

QString LoginWindow::passwordText() const
{
    return m_txtPassword->text();
}

void LoginWindow::selectPasswordText()
{
    // A message box may have left another window active: what is typed next belongs here.
    raise();
    activateWindow();
    m_txtPassword->setFocus();
    m_txtPassword->selectAll();
}

void LoginWindow::closeDialog()
{
    hide();
    m_txtPassword->clear();
}

void LoginWindow::reject()
{
    // QDialog::reject is not called, so the dialog stays open until the login calls closeDialog.
    emit cancelClicked();
}

void LoginWindow::closeEvent(QCloseEvent *event)
{
    // The close is accepted, and closeDialog runs before closedByWindow is emitted, so a receiver
    // already finds the dialog hidden and the box empty.
    event->accept();
    closeDialog();
    emit closedByWindow();
}
