/*
 * Runs the program's start-up and its close handling over a bundle of referenced services, with
 * `m_closing` as the only state of its own. `Form_Load` works through its steps in a set order and
 * stops early if the delay is cut short or the stored port settings are refused.
 * `Form_QueryUnload` refuses a close while another is under way, adjusts the login for a system
 * shutdown and hands over to `confirmQuit`. `confirmQuit` may show the login, ask the operator and
 * drain the serial output before it ends the program, closes the port and removes the tray icon.
 */
#include "lifecycle/Lifecycle.h"

#include "common/Clock.h"
#include "config/PortStore.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "intake/ActiveProfile.h"
#include "intake/CallMemory.h"
#include "intake/Decoder.h"
#include "intake/ReceiveEngine.h"
#include "intake/SerialLink.h"
#include "journal/ProtocolFiles.h"
#include "platform/OperatorPrompts.h"
#include "platform/SerialPort.h"
#include "platform/SettingsStore.h"
#include "platform/TrayIcon.h"
#include "supervision/OperatorLogin.h"
#include "supervision/ProgramEnd.h"
#include "supervision/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

// Length of the start-up delay taken when the command line is exactly "-w".
constexpr double kDelayedStartSeconds = 15;
// Seconds the drain waits before it asks the operator, and again after each Retry.
constexpr int kDrainPromptSeconds = 10;
// Without anybody to ask, undrained output is given up sooner: the system that ends the
// program waits only a few seconds.
constexpr int kUnattendedDrainSeconds = 3;
// Pause between two polls of the port's output buffer count.
constexpr unsigned long kDrainPassMs = 5;

} // namespace

Lifecycle::Lifecycle(Services services, QObject *parent)
    : QObject(parent)
    , m_s(std::move(services))
{
}

void Lifecycle::Form_Load(const QStringList &arguments)
{
    // Only an argument list of exactly one "-w" delays the start; "-w" together with other
    // arguments starts at once. When `Pause` returns false, nothing at all is set up.
    if (arguments == QStringList {QStringLiteral("-w")} && !Pause(kDelayedStartSeconds, 0, m_s.end))
        return;
    // The watchdog counter and the line-1 call timer both start at 0.
    emit watchdogTextChanged(QStringLiteral("Watchdog: 0,0"));
    m_s.settingsFile.Load_ini();
    m_s.tray.addIcon();
    m_s.protocol.protokol_append({QStringLiteral(" Telvarin gestartet")});
    if (const QStringList absent = m_s.login.absentSecrets(); !absent.isEmpty()) {
        m_s.protocol.protokol_append(
            {QStringLiteral(" Nicht eingerichtet: ") + absent.join(QStringLiteral(", "))});
    }
    m_s.memory1.setRufzeiger(-1);
    m_s.memory2.setRufzeiger(-1);
    emit dialOutStartRequested();
    m_s.engine.resetBuffer();
    emit centreWindowRequested();
    // A refusal has already been shown to the operator; the profile, the link, the decoder and the
    // Protokolle directory are then left unset.
    if (!applyStoredPortSettings())
        return;
    m_s.settingsFile.Load_ini();
    m_s.profile.load_click();
    // The link is opened at start only when `Port_offen` is not -1.
    if (m_s.link.Port_offen() != -1)
        m_s.link.openAtStart();
    m_s.decoder.fillMonatsnamen();
    m_s.decoder.Grid_init();
    m_s.engine.setErkennung_gesehen(true);
    // The result is ignored, so a directory that already exists does no harm.
    QDir(m_s.App_Pfad).mkdir(QStringLiteral("Protokolle"));
}

// A refusal text decides alone: when it is non-empty, nothing is applied to the link. The echo
// setting is passed on only when the store supplied one, otherwise the link's echo stays as it
// was.
bool Lifecycle::applyStoredPortSettings()
{
    const PortStore::Applied applied = PortStore::apply(m_s.store, m_s.port);
    if (!applied.refusal.isEmpty()) {
        m_s.prompts.message(applied.refusal, OperatorPrompts::Icon::Exclamation);
        return false;
    }
    if (applied.echo)
        m_s.link.setEcho_Ein(*applied.echo);
    return true;
}

QStringList Lifecycle::missingSetUp() const
{
    QStringList gaps;
    const auto need = [&gaps](const QString &what, const QString &path) {
        const QFileInfo file(path);
        if (!file.exists())
            gaps << what + path + QStringLiteral(" fehlt");
        else if (!file.isReadable())
            gaps << what + path + QStringLiteral(" nicht lesbar");
    };
    // The settings file gets no prefix, so its item reads as the path followed by "fehlt" or
    // "nicht lesbar".
    need(QString(), m_s.settingsFile.path());
    // The profile file is checked only when a profile is named; with no name the only item is
    // "kein Profil gewählt".
    if (m_s.settings.aktives_Profil.isEmpty())
        gaps << QStringLiteral("kein Profil gewählt");
    else
        need(QStringLiteral("Profil "), m_s.profile.path());
    return gaps;
}

bool Lifecycle::Form_QueryUnload(int UnloadMode, bool operatorMayBeAsked)
{
    if (m_s.end.ending())
        return true;
    // A close asked for while one is running, for instance from a prompt's event loop during the
    // drain, is refused at once.
    if (m_closing)
        return false;
    m_closing = true;
    const bool wasLoggedIn = m_s.login.Angemeldet();
    // Marking the login for a system shutdown makes `confirmQuit` skip the login dialog. If the
    // close is refused, the login is restored from `wasLoggedIn`.
    if (UnloadMode == BySystem)
        m_s.login.setAngemeldet(-1);
    const bool ends = confirmQuit(operatorMayBeAsked);
    if (!ends && UnloadMode == BySystem)
        m_s.login.setAngemeldet(wasLoggedIn ? -1 : 0);
    m_closing = false;
    return ends;
}

bool Lifecycle::confirmQuit(bool operatorMayBeAsked)
{
    m_s.login.setBeenden_angefragt(-1);
    // The login is skipped when `Neustart_Ein` is 2, the value `MinuteTick` sets for a restart it
    // is asking for.
    if (!m_s.login.Angemeldet() && m_s.settings.Neustart_Ein != 2) {
        m_s.login.showDialog();
        return false;
    }
    if (operatorMayBeAsked && m_s.settings.Neustart_Ein == 0
        && !m_s.login.passwordBoxHoldsServiceCode()) {
        const auto answer = m_s.prompts.message(
            QStringLiteral("Soll Telvarin wirklich beenden werden? \nEin Datenaufnahme ist damit "
                           "nicht mehr gewährleistet."),
            OperatorPrompts::Icon::Question,
            {OperatorPrompts::Button::Yes, OperatorPrompts::Button::No,
                OperatorPrompts::Button::Cancel});
        // No and Cancel both refuse the close.
        if (answer != OperatorPrompts::Button::Yes)
            return false;
    }
    const bool portOpen = m_s.port.portOpen();
    // A failed drain refuses the close before `end()`, so the program keeps running with the port
    // open.
    if (portOpen && !drainSerialOutput(operatorMayBeAsked))
        return false;
    // The point of no return.
    m_s.end.end();
    if (portOpen)
        m_s.port.setPortOpen(false);
    m_s.tray.removeIcon();
    // An open capture file is closed here.
    return true;
}

void Lifecycle::lineOneWindowClosed()
{
    emit lineOneReleaseRequested();
    m_s.end.end();
}

bool Lifecycle::drainSerialOutput(bool operatorMayBeAsked)
{
    QDateTime deadline =
        m_s.clock.now().addSecs(operatorMayBeAsked ? kDrainPromptSeconds : kUnattendedDrainSeconds);
    // Events are processed on each pass so that the output can progress. Unattended, a buffer that
    // never empties is given up after about 3 s, roughly 600 passes, and the close still goes on.
    // Attended, Abort refuses the close, Ignore goes on, and Retry sets a new 10 s deadline.
    while (m_s.port.outBufferCount() != 0) {
        QCoreApplication::processEvents();
        QThread::msleep(kDrainPassMs);
        if (m_s.clock.now() <= deadline)
            continue;
        if (!operatorMayBeAsked)
            break;
        const auto answer = m_s.prompts.message(
            QStringLiteral("Daten können nicht gesendet werden"), OperatorPrompts::Icon::Question,
            {OperatorPrompts::Button::Abort, OperatorPrompts::Button::Retry,
                OperatorPrompts::Button::Ignore});
        if (answer == OperatorPrompts::Button::Abort)
            return false;
        if (answer == OperatorPrompts::Button::Ignore)
            break;
        deadline = m_s.clock.now().addSecs(kDrainPromptSeconds);
    }
    return true;
}
