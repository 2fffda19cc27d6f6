/*
 * Runs the operator login through a dialog reached via the services. runGate opens the dialog and
 * waits in a local event loop until the login state changes or the dialog goes. cmdOK_Click checks
 * the entry against the service code, the display code and the password hash; cmdCancel_Click logs
 * out. Both clear the pending quit and show requests and close the dialog.
 * mnupasswort_aendern_Click changes the stored password once the old one has been confirmed.
 */
#include "app/OperatorLogin.h"

#include "app/LoginCodes.h"
#include "common/PasswordHash.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "platform/OperatorPrompts.h"

#include <QEventLoop>

namespace {

const QString kNewPasswordTitle = QStringLiteral("Neues Paßwort vergeben");
constexpr qsizetype kShortestPassword = 4;

} // namespace

OperatorLogin::OperatorLogin(Services services, QObject *parent)
    : QObject(parent)
    , m_s(services)
{
}

void OperatorLogin::setAngemeldet(qint16 value)
{
    // Only a change between logged in and logged out is reported: -1 and 1 both count as logged
    // in, so a change between them emits nothing.
    const bool changed = (value != 0) != (m_Angemeldet != 0);
    m_Angemeldet = value;
    if (changed)
        emit loginChanged(value != 0);
}

void OperatorLogin::showDialog()
{
    m_s.dialog.openDialog();
}

void OperatorLogin::runGate()
{
    showDialog();
    // Without this check the loop could wait for a signal that never comes.
    if (Angemeldet() || !m_s.dialog.isDialogOpen())
        return;
    // A nested loop keeps events running; either signal ends it.
    QEventLoop loop;
    connect(this, &OperatorLogin::loginChanged, &loop, &QEventLoop::quit);
    connect(this, &OperatorLogin::dialogGone, &loop, &QEventLoop::quit);
    loop.exec();
}

void OperatorLogin::closeDialog()
{
    m_s.dialog.closeDialog();
    emit dialogGone();
}

void OperatorLogin::dialogClosed()
{
    emit dialogGone();
}

bool OperatorLogin::passwordBoxHoldsServiceCode() const
{
    return m_s.dialog.isDialogOpen() && m_s.codes.isServiceCode(m_s.dialog.passwordText());
}

void OperatorLogin::cmdOK_Click()
{
    const QString entry = m_s.dialog.passwordText();
    // The codes count only while a quit is pending (-1) or a show is pending (1); otherwise only
    // the password can succeed.
    const bool codesCount = m_Beenden_angefragt == -1 || m_Zeigen_angefragt == 1;
    const bool serviceCode = codesCount && m_s.codes.isServiceCode(entry);
    // The service code wins over the display code, and the password is tried only when neither
    // code matched.
    const bool displayCode = codesCount && !serviceCode && m_s.codes.isDisplayCode(entry);
    const bool password =
        !serviceCode && !displayCode && PasswordHash::matches(m_s.settings.Passwort, entry);
    if (!password && !serviceCode && !displayCode) {
        m_s.prompts.message(
            QStringLiteral("Ungültiges Kennwort. Bitte versuchen Sie es noch einmal!"),
            OperatorPrompts::Icon::None, {}, QStringLiteral("Anmeldung"));
        // The dialog stays open with its text selected, ready for another try.
        m_s.dialog.selectPasswordText();
        return;
    }
    // The display code shows the window but never logs anybody in.
    if (!displayCode)
        setAngemeldet(-1);
    m_Abmelde_Zaehler = 0;
    // A pending quit, or a pending show entered with the service code, ends the program without
    // the confirmation question.
    if (m_Beenden_angefragt == -1 || (m_Zeigen_angefragt == 1 && serviceCode)) {
        emit quitRequested();
        m_s.dialog.closeDialog();
    }
    if (m_Zeigen_angefragt == 1)
        emit restoreWindowRequested();
    m_Zeigen_angefragt = 0;
    m_Beenden_angefragt = 0;
    // closeDialog also emits dialogGone, which ends the loop of runGate.
    closeDialog();
}

void OperatorLogin::cmdCancel_Click()
{
    setAngemeldet(0);
    m_Beenden_angefragt = 0;
    m_Zeigen_angefragt = 0;
    closeDialog();
}

void OperatorLogin::mnupasswort_aendern_Click()
{
    auto ask = [&](const QString &prompt) {
        // A cancelled prompt counts as empty text.
        return m_s.prompts.inputText(prompt, kNewPasswordTitle, QString()).value_or(QString());
    };
    auto tell = [&](const QString &text) {
        m_s.prompts.message(text, OperatorPrompts::Icon::None);
    };
    if (!PasswordHash::matches(
            m_s.settings.Passwort, ask(QStringLiteral("Bitte altes Paßwort eingeben:")))) {
        tell(QStringLiteral("Paßwort Eingabe ist falsch !"));
        return;
    }
    const QString newPassword = ask(QStringLiteral("Bitte neues Paßwort eingeben:"));
    // size counts UTF-16 code units, and at least four are needed.
    if (newPassword.size() < kShortestPassword) {
        tell(QStringLiteral("Das Paßwort muß mindestens vier Stellen aufweisen !"));
        return;
    }
    if (ask(QStringLiteral("Paßwort Eingeben wiederholen:")) != newPassword) {
        tell(QStringLiteral("Paßwort Wiederholung war falsch !"));
        return;
    }
    // Only the hash is kept, and commit writes the settings file.
    m_s.settings.Passwort = PasswordHash::hash(newPassword);
    m_s.settingsFile.commit();
    tell(QStringLiteral("Paßwort wurde geändert"));
}
