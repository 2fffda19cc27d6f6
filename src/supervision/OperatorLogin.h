#pragma once

#include "common/PasswordHash.h"
#include "supervision/BackgroundWork.h"
#include "supervision/LoginCodes.h"
#include "supervision/LoginGate.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class OperatorPrompts;
class ProgramEnd;
class SettingsFile;
struct Settings;

// The login dialog as the login logic drives it.
class LoginDialog
{
public:
    virtual ~LoginDialog() = default;
    // Shows the dialog in its normal state; it does not wait. A dialog that was closed opens
    // with an empty password box, one that is open keeps what has been typed into it.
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
// and the logout. Secrets are checked and hashed on a worker thread while events keep
// running; a secret that matches in an outdated stored form is hashed anew: the password in
// memory (the next commit of the settings writes it), a code in the settings store.
class OperatorLogin : public QObject, public LoginGate
{
    Q_OBJECT
public:
    struct Services
    {
        Settings &settings;
        SettingsFile &settingsFile;
        LoginCodes &codes;
        OperatorPrompts &prompts;
        LoginDialog &dialog;
        const ProgramEnd &end;
        // The work factor of new hashes; a stored hash with another count is outdated.
        int iterations = PasswordHash::kIterations;
    };

    explicit OperatorLogin(Services services, QObject *parent = nullptr);

    bool Angemeldet() const { return m_Angemeldet != 0; }
    // The gate waits until the dialog has gone (OK, Cancel or its close button) or the program
    // begins to end.
    Outcome passGate() override;
    // Shows the dialog without waiting.
    void showDialog();
    // For a protected command whose login, when it does not come about, is offered once more
    // without waiting: whether the command may go on.
    bool ensureLoggedInOrOfferAgain();
    // For a protected command that does not wait for a login: whether an operator is logged
    // in. If nobody is, the dialog is shown and the operator chooses the command again.
    bool loggedInOrOfferLogin();
    // "show me" from the tray menu: marks the show-window request. With nobody logged in it
    // shows the dialog, whose OK brings the window back; true when an operator is logged in,
    // so that the window is to come back now.
    bool mnu_Showme_Click();

    // A second OK while an entry is being checked is ignored.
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
    // Minute ticks since the last login; the minute tick counts them and logs out at 15.
    qint16 Abmelde_Zaehler() const { return m_Abmelde_Zaehler; }
    void countAbmelde_Zaehler() { ++m_Abmelde_Zaehler; }
    // The automatic logout: the count back to 0 and nobody logged in.
    void autoLogout();

    // The login secrets that are not set up, by their keys in the settings store:
    // "Werkskennwort" while no password is in force (Telvarin.ini holds none and the store has
    // no factory password), "Servicecode", "Anzeigecode". A secret that is not set matches no
    // entry.
    QStringList absentSecrets() const;

    // Whether the password box holds the service code (quit without the question); while the
    // OK handler asks for the quit, the answer of its own check.
    bool passwordBoxHoldsServiceCode();

signals:
    // The close handling is to run as a close requested by the program itself.
    void quitRequested();
    // The main window is to be brought back to its normal state and shown.
    void restoreWindowRequested();
    void loginChanged(bool loggedIn);
    // The dialog went away (OK, Cancel or its close button); a waiting gate returns.
    void dialogGone();

private:
    enum class Match { None, Service, Display, Password };
    struct Candidate
    {
        Match match;
        QString stored;
    };
    struct Checked
    {
        Match match = Match::None;
        std::optional<QString> renewed; // a new hash of the matching secret, when outdated
    };

    // Which of the candidates the entry is, checked in turn on the worker thread; nothing
    // when the program began to end meanwhile. Renews the matching secret when outdated.
    std::optional<Match> identify(const QList<Candidate> &candidates, const QString &entry);
    void renew(const Candidate &matched, const QString &hash);
    void closeDialog();

    Services m_s;
    BackgroundWork m_work;
    bool m_checkingEntry = false;
    std::optional<bool> m_okEntryIsServiceCode;
    qint16 m_Angemeldet = 0;
    qint16 m_Beenden_angefragt = 0;
    qint16 m_Zeigen_angefragt = 0;
    qint16 m_Abmelde_Zaehler = 0;
};
