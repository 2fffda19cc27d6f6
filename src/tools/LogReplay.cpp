/*
 * Replays a capture file into the receive engine. The send command picks and opens the file,
 * tick() feeds one block per call, and finish() closes the file and enables the menu item again.
 * The open file serves as the running flag. m_Uebertragung_Abbruch is set to -1 by cancel() and
 * finish() and reset to 0 when a transfer starts.
 */
#include "tools/LogReplay.h"

#include "intake/ReceiveEngine.h"
#include "platform/OperatorPrompts.h"
#include "platform/SerialPort.h"
#include "supervision/LoginGate.h"

#include <QFileInfo>

#include <algorithm>

namespace {

constexpr QChar kLf = u'\n';
constexpr QChar kCr = u'\r';

} // namespace

LogReplay::LogReplay(Services services, QObject *parent)
    : QObject(parent)
    , m_s(std::move(services))
{
}

void LogReplay::setSendTextEnabled(bool enabled)
{
    // The signal goes out only on a real change, so repeated port-state updates do not signal
    // again.
    if (enabled == m_sendTextEnabled)
        return;
    m_sendTextEnabled = enabled;
    emit sendTextEnabledChanged(enabled);
}

void LogReplay::followPortState(bool portOpen)
{
    // While a transfer runs, the item stays off whatever the port does; finish() turns it on
    // again.
    if (!running())
        setSendTextEnabled(portOpen);
}

void LogReplay::mnuSendText_Click()
{
    if (running() || !m_s.login.ensureLoggedIn())
        return;
    // The item is off during the file dialog, so the command cannot start twice; a cancelled
    // dialog turns it on again.
    setSendTextEnabled(false);
    const OperatorPrompts::FileRequest request {OperatorPrompts::FileMode::OpenAny,
        QStringLiteral("Logfile senden"), m_s.App_Pfad + QStringLiteral("/logfile"),
        QStringLiteral("Textdateien (*.log)|*.log|Alle Dateien (*.*)|*.*")};
    QString path;
    for (;;) {
        path = m_s.prompts.fileName(request);
        if (path.isEmpty()) {
            setSendTextEnabled(true);
            return;
        }
        if (QFileInfo(path).isFile())
            break;
        m_s.prompts.message(
            path + QStringLiteral(" nicht gefunden!"), OperatorPrompts::Icon::Exclamation);
    }
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_s.prompts.message(m_file.errorString(), OperatorPrompts::Icon::Exclamation);
        // finish() emits finished() here as well, although started() was not emitted.
        finish();
        return;
    }
    // This clears a -1 left by an earlier cancel or finish, which would otherwise end the new
    // transfer at its first tick.
    m_Uebertragung_Abbruch = 0;
    emit started(QStringLiteral("Übertragung vom Logfile  ") + path);
    m_s.engine.clearReceiveState();
    emit progress(0, m_file.size());
}

bool LogReplay::tick()
{
    if (!running())
        return false;
    if (m_Uebertragung_Abbruch != 0 || m_file.atEnd()) {
        finish();
        return false;
    }
    // What the receive side answered to the last block leaves the port first.
    if (m_s.port.outBufferCount() != 0)
        return false;
    // A block size of 0 or less still reads one byte per tick.
    const qint64 size = std::max(1, m_s.blockSize);
    const QByteArray block = m_file.read(size);
    if (block.isEmpty()) {
        m_s.prompts.message(m_file.errorString(), OperatorPrompts::Icon::Exclamation);
        finish();
        return false;
    }
    m_s.engine.setWiedergabe_aktiv(true);
    // Latin-1 maps each byte to one character, so before line feeds are removed the text has as
    // many characters as the block has bytes.
    m_s.engine.geb_to_learn(removeLineFeeds(QString::fromLatin1(block)));
    emit progress(m_file.pos(), m_file.size());
    return true;
}

void LogReplay::finish()
{
    m_s.engine.setWiedergabe_aktiv(false);
    m_file.close();
    setSendTextEnabled(true);
    m_Uebertragung_Abbruch = -1;
    emit finished();
}

QString LogReplay::removeLineFeeds(const QString &block)
{
    QString out;
    out.reserve(block.size());
    for (qsizetype i = 0; i < block.size(); ++i) {
        const QChar c = block.at(i);
        if (c != kLf) {
            out += c;
            continue;
        }
        // The LF stands at position out.size() of the cleaned text (0-based); the character
        // two before it is out[size - 2].
        const qsizetype at = out.size();
        // Example: in "a\nb\nc" the first LF finds at == 1, so the result is "a" followed by
        // "b\nc" unchanged, giving "ab\nc". In "\rA\nB" the LF finds "\rA" and its CR is removed,
        // giving "AB".
        if (at == 1) {
            out += QStringView(block).mid(i + 1);
            break;
        }
        if (at >= 2 && out.at(at - 2) == kCr)
            out.remove(at - 2, 1);
    }
    return out;
}
