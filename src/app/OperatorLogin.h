#pragma once

#include "app/LoginGate.h"

#include <QObject>
#include <QString>

class LoginCodes;
class OperatorPrompts;
class SettingsFile;
struct Settings;

// The login dialog as the login logic drives it.
class LoginDialog
{
public:
    virtual ~LoginDialog() = default;
    // Shows the dialog in its normal state with an empty password box; it does not wait.
    virtual void openDialog() = 0;
    virtual bool isDialogOpen() const = 0;
    virtual QString passwordText() const = 0;
    // Focus back into the password box with its whole text selected.
    virtual void selectPasswordText() = 0;
    // Hides the dialog and empties its password box.
    virtual void closeDialog() = 0;
};

// The operator login: who is logged in, why the login dialog is open (a protected command, a
// quit request, a show-window request from the tray), its OK and Cancel, the password change
// and the logout.
class OperatorLogin : public QObject, public LoginGate
{
    Q_OBJECT
public:
    struct Services
    {
        Settings &settings;
        SettingsFile &settingsFile;
        const LoginCodes &codes;
        OperatorPrompts &prompts;
        LoginDialog &dialog;
    };

    explicit OperatorLogin(Services services, QObject *parent = nullptr);

    bool Angemeldet() const override { return m_Angemeldet != 0; }
    // Shows the dialog and waits, with events running, until somebody is logged in or the
    // dialog has gone.
    void runGate() override;
    // Shows the dialog without waiting.
    void showDialog();

    void cmdOK_Click();
    void cmdCancel_Click();
    // The dialog was closed by its window's close button: not a Cancel, nothing changes.
    void dialogClosed();

    void mnupasswort_aendern_Click();
    void mnuAbmelden_Click() { setAngemeldet(0); }

    // Set by the close handling: -1 while the dialog stands for a quit request.
    void setBeenden_angefragt(qint16 value) { m_Beenden_angefragt = value; }
    qint16 Beenden_angefragt() const { return m_Beenden_angefragt; }
    // Set by "show me" from the tray menu.
    void setZeigen_angefragt(qint16 value) { m_Zeigen_angefragt = value; }
    qint16 Zeigen_angefragt() const { return m_Zeigen_angefragt; }
    // -1 logged in, 0 nobody; the close handling sets -1 when the system shuts down.
    void setAngemeldet(qint16 value);
    qint16 Abmelde_Zaehler() const { return m_Abmelde_Zaehler; }

    // Whether the password box holds the service code (quit without the question).
    bool passwordBoxHoldsServiceCode() const;

signals:
    // The close handling is to run as a close requested by the program itself.
    void quitRequested();
    // The main window is to be brought back to its normal state and shown.
    void restoreWindowRequested();
    void loginChanged(bool loggedIn);
    // The dialog went away (OK, Cancel or its close button); a waiting gate returns.
    void dialogGone();

private:
    void closeDialog();

    Services m_s;
    qint16 m_Angemeldet = 0;
    qint16 m_Beenden_angefragt = 0;
    qint16 m_Zeigen_angefragt = 0;
    qint16 m_Abmelde_Zaehler = 0;
};
