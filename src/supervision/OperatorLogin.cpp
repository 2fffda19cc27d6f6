/*
 * Drives the login dialog and the login state. The gate and the menu commands open the dialog. OK
 * checks the typed entry against the stored secrets on a worker thread, then logs in, asks for the
 * quit or brings the window back; Cancel logs out. The quit and show-window flags, set before the
 * dialog opens, decide which secrets OK accepts and what follows. A matching secret stored in an
 * outdated form is replaced by a new hash.
 */
#include "supervision/OperatorLogin.h"

#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "platform/OperatorPrompts.h"
#include "supervision/ProgramEnd.h"

#include <QEventLoop>

namespace {

const QString kNewPasswordTitle = QStringLiteral("Neues Paßwort vergeben");
const QString kNoPassword = QStringLiteral("Kein Werkskennwort eingerichtet "
                                           "(Anmeldung/Werkskennwort): Anmeldung mit Paßwort "
                                           "nicht möglich.");
// The password change refuses a new password shorter than this, counted in QString's UTF-16 code
// units.
constexpr qsizetype kShortestPassword = 4;

} // namespace

OperatorLogin::OperatorLogin(Services services, QObject *parent)
    : QObject(parent)
    , m_s(services)
    , m_work(services.end)
{
}

void OperatorLogin::setAngemeldet(qint16 value)
{
    // loginChanged fires only when the state crosses between zero and non-zero; going from -1 to 1
    // stays silent.
    const bool changed = (value != 0) != (m_Angemeldet != 0);
    m_Angemeldet = value;
    if (changed)
        emit loginChanged(value != 0);
}

void OperatorLogin::autoLogout()
{
    m_Abmelde_Zaehler = 0;
    setAngemeldet(0);
}

void OperatorLogin::showDialog()
{
    m_s.dialog.openDialog();
}

bool OperatorLogin::ensureLoggedInOrOfferAgain()
{
    // When the gate ends with nobody logged in, the dialog is opened again without waiting; on
    // Ending nothing is shown.
    const Outcome outcome = passGate();
    if (outcome == Outcome::NotLoggedIn)
        showDialog();
    return outcome == Outcome::LoggedIn;
}

bool OperatorLogin::loggedInOrOfferLogin()
{
    // Once the program is ending the command is refused, even with an operator logged in.
    if (m_s.end.ending())
        return false;
    if (!Angemeldet())
        showDialog();
    return Angemeldet();
}

bool OperatorLogin::mnu_Showme_Click()
{
    // The flag stays set until OK or Cancel clears it, so OK also accepts the service and display
    // codes and brings the window back.
    m_Zeigen_angefragt = 1;
    return loggedInOrOfferLogin();
}

LoginGate::Outcome OperatorLogin::passGate()
{
    if (m_s.end.ending())
        return Outcome::Ending;
    if (Angemeldet())
        return Outcome::LoggedIn;
    showDialog();
    if (m_s.dialog.isDialogOpen()) {
        // Not on a change of the login state: the close handling of a system shutdown logs in
        // for its own purpose and may be refused.
        QEventLoop loop;
        connect(this, &OperatorLogin::dialogGone, &loop, &QEventLoop::quit);
        connect(&m_s.end, &ProgramEnd::endingBegan, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // A program end that began during the wait wins over a login that happened meanwhile.
    if (m_s.end.ending())
        return Outcome::Ending;
    return Angemeldet() ? Outcome::LoggedIn : Outcome::NotLoggedIn;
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

std::optional<OperatorLogin::Match> OperatorLogin::identify(
    const QList<Candidate> &candidates, const QString &entry)
{
    // Everything the lambda uses is copied into it, because it runs on the worker thread.
    const int iterations = m_s.iterations;
    const auto checked = m_work.run([candidates, entry, iterations] {
        // Candidates are tried in order and the first match wins; an outdated match is also hashed
        // anew on the worker thread. Example: with service, display and password candidates, an
        // entry matching the display code gives Display and the password is never checked.
        for (const Candidate &candidate : candidates) {
            const auto verdict = PasswordHash::verify(candidate.stored, entry, iterations);
            if (!verdict.matches)
                continue;
            return Checked {candidate.match,
                verdict.outdated ? PasswordHash::hash(entry, iterations) : std::nullopt};
        }
        return Checked {};
    });
    if (!checked)
        return std::nullopt;
    if (checked->renewed) {
        for (const Candidate &candidate : candidates) {
            if (candidate.match == checked->match)
                renew(candidate, *checked->renewed);
        }
    }
    return checked->match;
}

void OperatorLogin::renew(const Candidate &matched, const QString &hash)
{
    // Only the form that was checked is replaced: the secret may have changed meanwhile.
    switch (matched.match) {
    case Match::Password:
        if (m_s.settings.Passwort == matched.stored)
            m_s.settings.Passwort = hash;
        break;
    case Match::Service:
    case Match::Display: {
        const auto code =
            matched.match == Match::Service ? LoginCodes::Code::Service : LoginCodes::Code::Display;
        if (m_s.codes.stored(code) == matched.stored)
            m_s.codes.renew(code, hash);
        break;
    }
    case Match::None: break;
    }
}

QStringList OperatorLogin::absentSecrets() const
{
    QStringList absent;
    if (m_s.settings.Passwort.isEmpty())
        absent << SettingsFile::kFactoryPasswordKey;
    for (const auto code : {LoginCodes::Code::Service, LoginCodes::Code::Display}) {
        if (m_s.codes.stored(code).isEmpty())
            absent << LoginCodes::keyOf(code);
    }
    return absent;
}

bool OperatorLogin::passwordBoxHoldsServiceCode()
{
    // While cmdOK_Click emits quitRequested, the close handling gets OK's own result instead of a
    // second hash of the box.
    if (m_okEntryIsServiceCode)
        return *m_okEntryIsServiceCode;
    // A code is never empty: an empty box needs no check.
    if (!m_s.dialog.isDialogOpen() || m_s.dialog.passwordText().isEmpty())
        return false;
    // Only the service code is tried; a program end during the check gives nothing, which is not
    // Service, so false.
    const auto match = identify(
        {{Match::Service, m_s.codes.stored(LoginCodes::Code::Service)}}, m_s.dialog.passwordText());
    return match == Match::Service;
}

void OperatorLogin::cmdOK_Click()
{
    // identify runs a local event loop, so a second click on OK can arrive during the check.
    if (m_checkingEntry)
        return;
    QList<Candidate> candidates;
    // The codes count only for a quit or show-window request; an ordinary login checks just the
    // password.
    if (m_Beenden_angefragt == -1 || m_Zeigen_angefragt == 1) {
        candidates.append({Match::Service, m_s.codes.stored(LoginCodes::Code::Service)});
        candidates.append({Match::Display, m_s.codes.stored(LoginCodes::Code::Display)});
    }
    candidates.append({Match::Password, m_s.settings.Passwort});
    m_checkingEntry = true;
    const auto match = identify(candidates, m_s.dialog.passwordText());
    m_checkingEntry = false;
    // The program is ending, or the dialog went while the entry was checked.
    if (!match || !m_s.dialog.isDialogOpen())
        return;
    // With no password stored, the message says none is set up rather than that the entry is
    // wrong.
    if (*match == Match::None) {
        m_s.prompts.message(
            m_s.settings.Passwort.isEmpty()
                ? kNoPassword
                : QStringLiteral("Ungültiges Kennwort. Bitte versuchen Sie es noch einmal!"),
            OperatorPrompts::Icon::None, {}, QStringLiteral("Anmeldung"));
        m_s.dialog.selectPasswordText();
        return;
    }
    // The display code shows the window but never logs anybody in.
    if (*match != Match::Display)
        setAngemeldet(-1);
    m_Abmelde_Zaehler = 0;
    // Example: on a quit request the password logs in and asks for the quit. On a show-window
    // request only the service code asks for it.
    if (m_Beenden_angefragt == -1 || (m_Zeigen_angefragt == 1 && *match == Match::Service)) {
        // Set only for the duration of the emit, so that passwordBoxHoldsServiceCode answers from
        // this check while the close handling runs.
        m_okEntryIsServiceCode = *match == Match::Service;
        emit quitRequested();
        m_okEntryIsServiceCode.reset();
        // The quit went through: nothing more happens here.
        if (m_s.end.ending())
            return;
        // The quit was refused: the dialog is hidden, and closeDialog below still emits
        // dialogGone.
        m_s.dialog.closeDialog();
    }
    if (m_Zeigen_angefragt == 1)
        emit restoreWindowRequested();
    m_Zeigen_angefragt = 0;
    m_Beenden_angefragt = 0;
    closeDialog();
}

void OperatorLogin::cmdCancel_Click()
{
    // Cancel also logs out whoever was logged in and clears both request flags.
    setAngemeldet(0);
    m_Beenden_angefragt = 0;
    m_Zeigen_angefragt = 0;
    closeDialog();
}

void OperatorLogin::mnupasswort_aendern_Click()
{
    auto ask = [&](const QString &prompt) {
        return m_s.prompts.inputSecret(prompt, kNewPasswordTitle).value_or(QString());
    };
    auto tell = [&](const QString &text) {
        m_s.prompts.message(text, OperatorPrompts::Icon::None);
    };
    const QString stored = m_s.settings.Passwort;
    // Without a password in force no old password can be confirmed.
    if (stored.isEmpty()) {
        tell(kNoPassword);
        return;
    }
    const QString oldPassword = ask(QStringLiteral("Bitte altes Paßwort eingeben:"));
    // Nothing from run means the program began to end during the check, and the change is dropped
    // silently.
    const auto oldMatches = m_work.run(
        [stored, oldPassword] { return PasswordHash::verify(stored, oldPassword).matches; });
    if (!oldMatches)
        return;
    if (!*oldMatches) {
        tell(QStringLiteral("Paßwort Eingabe ist falsch !"));
        return;
    }
    const QString newPassword = ask(QStringLiteral("Bitte neues Paßwort eingeben:"));
    if (newPassword.size() < kShortestPassword) {
        tell(QStringLiteral("Das Paßwort muß mindestens vier Stellen aufweisen !"));
        return;
    }
    if (ask(QStringLiteral("Paßwort Eingeben wiederholen:")) != newPassword) {
        tell(QStringLiteral("Paßwort Wiederholung war falsch !"));
        return;
    }
    const int iterations = m_s.iterations;
    const auto hashed = m_work.run(
        [newPassword, iterations] { return PasswordHash::hash(newPassword, iterations); });
    if (!hashed)
        return;
    const QString unsaved = QStringLiteral("Paßwort konnte nicht gespeichert werden: ");
    if (!*hashed) {
        tell(unsaved + QStringLiteral("kein Hashwert"));
        return;
    }
    // Kept so that a failed commit leaves the password in memory as it was before the change.
    const QString previous = m_s.settings.Passwort;
    m_s.settings.Passwort = **hashed;
    QString error;
    if (!m_s.settingsFile.commit(&error)) {
        m_s.settings.Passwort = previous;
        tell(unsaved + error);
        return;
    }
    tell(QStringLiteral("Paßwort wurde geändert"));
}
