/*
 * Turns the capture menu commands into calls on the capture file. The open command checks the
 * login, asks for a path through the operator prompts, deletes an existing file only when the
 * operator answers Yes, and then opens the capture. The close command closes it. Every change to
 * the capture file's open state comes back through its signal and goes out as new menu states and
 * a new caption, so neither command emits them itself.
 */
#include "tools/CaptureCommands.h"

#include "intake/CaptureFile.h"
#include "platform/OperatorPrompts.h"
#include "supervision/LoginGate.h"

#include <QFile>
#include <QFileInfo>

namespace {

using Button = OperatorPrompts::Button;

} // namespace

CaptureCommands::CaptureCommands(Services services, QObject *parent)
    : QObject(parent)
    , m_s(std::move(services))
{
    // This is connected once here, so every later open or close updates the menus and the caption,
    // whoever the caller is.
    connect(&m_s.capture, &CaptureFile::openChanged, this, [this] {
        emit menuStatesChanged(openLogEnabled(), closeLogEnabled());
        emit captionChanged(caption());
    });
}

bool CaptureCommands::openLogEnabled() const
{
    return !m_s.capture.isOpen();
}

QString CaptureCommands::caption() const
{
    return m_s.capture.isOpen() ? QStringLiteral("Telvarin - ") + m_s.capture.fileName()
                                : QStringLiteral("Telvarin");
}

void CaptureCommands::warn(const QString &text)
{
    m_s.prompts.message(text, OperatorPrompts::Icon::Exclamation);
}

void CaptureCommands::mnuOpenLog_Click()
{
    if (!m_s.login.ensureLoggedIn())
        return;
    const OperatorPrompts::FileRequest request {OperatorPrompts::FileMode::OpenAny,
        QStringLiteral("Protokolldatei öffnen"), m_s.App_Pfad + QStringLiteral("/logfile"),
        QStringLiteral("Protokolldateien (*.LOG)|*.log|Alle Dateien (*.*)|*.*")};
    QString path;
    Button answer = Button::No;
    // answer is reset on each pass, so a path that does not exist leaves the loop with No; only
    // Cancel on the replace question shows the file dialog again.
    do {
        path = m_s.prompts.fileName(request);
        if (path.isEmpty())
            return;
        answer = Button::No;
        if (QFileInfo::exists(path)) {
            answer = m_s.prompts.message(
                QStringLiteral("Bestehende Datei ersetzen - ") + path + QStringLiteral("?"),
                OperatorPrompts::Icon::Question, {Button::Yes, Button::No, Button::Cancel});
        }
    } while (answer == Button::Cancel);

    if (answer == Button::Yes) {
        QFile existing(path);
        // A file that cannot be deleted is left as it is, and no capture starts.
        if (!existing.remove()) {
            warn(existing.errorString());
            return;
        }
    }
    // A file that is kept gets the new data after what it already holds.
    if (const auto failure = m_s.capture.open(path))
        warn(*failure);
}

void CaptureCommands::mnuCloseLog_Click()
{
    m_s.capture.close();
}
