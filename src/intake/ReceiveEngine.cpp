/*
 * Runs each delivery through a two-state machine. While waiting, a selection at the end of the
 * buffer is answered and starts collecting. While collecting, characters pile up until the buffer
 * is longer than the record length; completeRecord then cuts the record, decodes it and resets the
 * state. Each change of buffer, state or replay flag ends with showStateToPort, so a port that
 * answers selections itself judges by the current state.
 */
#include "intake/ReceiveEngine.h"

#include "common/SelectionWatch.h"
#include "config/Settings.h"
#include "intake/CaptureFile.h"
#include "intake/RecordDecoder.h"
#include "intake/RecordProfile.h"
#include "platform/SerialPort.h"

#include <optional>

namespace {

constexpr qint16 kDefaultRecordLength = 15;

} // namespace

ReceiveEngine::ReceiveEngine(Services services, QObject *parent)
    : QObject(parent)
    , m_s(services)
{
    // The port learns the starting state (empty buffer, waiting) before any delivery arrives.
    showStateToPort();
}

bool ReceiveEngine::isSelection() const
{
    return SelectionWatch::endsWithSelection(m_Empf_Puffer) && m_Asc_Code_Last == kWaiting
           && !m_Wiedergabe_aktiv;
}

void ReceiveEngine::showStateToPort()
{
    m_s.port.watchSelections(
        m_Empf_Puffer.toLatin1(), m_Asc_Code_Last == kWaiting && !m_Wiedergabe_aktiv);
}

void ReceiveEngine::setWiedergabe_aktiv(bool active)
{
    m_Wiedergabe_aktiv = active;
    showStateToPort();
}

void ReceiveEngine::resetBuffer()
{
    m_Empf_Puffer = QStringLiteral(" ");
    showStateToPort();
}

void ReceiveEngine::lineLost()
{
    m_Empf_Puffer.clear();
    m_Asc_Code_Last = kWaiting;
    showStateToPort();
}

void ReceiveEngine::geb_to_learn(const QString &Empf, bool answeredByPort)
{
    // Reset for each delivery: it is true afterwards only when this delivery completed a record
    // that the decoder processed.
    m_Satz_verarbeitet = false;
    std::optional<QString> shownAtSelection;
    for (qsizetype i = 0; i < Empf.size(); ++i) {
        m_Empf_Puffer += Empf.at(i);
        if (isSelection()) {
            // The rest of this delivery is discarded. A selection that the port has answered
            // where it read it is not answered twice.
            shownAtSelection = m_Empf_Puffer;
            m_Empf_Puffer.clear();
            // The port's answer covers only a selection at the very end of the delivery, so a
            // selection found earlier is still answered here.
            if (!answeredByPort || i + 1 != Empf.size())
                m_s.port.output(QByteArray(1, kAck));
            m_Asc_Code_Last = kCollecting;
            ++m_selections;
            break;
        }
    }
    // After a selection, the buffer is shown as it stood with the selection in it, not emptied.
    if (!Empf.isEmpty())
        emit bufferShown(shownAtSelection.value_or(m_Empf_Puffer));

    // With the fallback of 15, the 16th collected character completes the record.
    const qint16 recordLength =
        m_s.profile.Datensatz_Laenge == 0 ? kDefaultRecordLength : m_s.profile.Datensatz_Laenge;
    const bool complete = (m_Empf_Puffer.size() > recordLength && m_Asc_Code_Last == kCollecting)
                          || m_Wiedergabe_aktiv;
    if (complete)
        completeRecord();
    else if (m_Empf_Puffer.size() > kKeptCharacters)
        m_Empf_Puffer = m_Empf_Puffer.right(kKeptCharacters);
    showStateToPort();
}

void ReceiveEngine::completeRecord()
{
    if (m_capture != nullptr && m_capture->isOpen()) {
        // The replacement is made in the buffer itself, so the cut below sees the space.
        if (m_Empf_Puffer.startsWith(u'\n'))
            m_Empf_Puffer[0] = u' ';
        m_capture->write(m_Empf_Puffer);
    }
    m_Asc_Code_Last = kWaiting;
    if (!m_Wiedergabe_aktiv)
        ++m_records;
    // Without the recognition string, m_Datensatz keeps what it held, and the decoder gets that.
    const qsizetype found = m_Empf_Puffer.indexOf(m_s.profile.Erkennungszeichen);
    if (found >= 0)
        m_Datensatz = m_Empf_Puffer.mid(found, kKeptCharacters);
    m_Erkennung_gesehen = found >= 0;

    const DecodeResult result = m_s.decoder.new_gebsatz(m_Datensatz);
    m_Satz_verarbeitet = result.Satz_verarbeitet;
    // The decoder can only set the seen flag, never clear one that was found in the buffer.
    if (result.Erkennung_gesehen)
        m_Erkennung_gesehen = true;
    m_Empf_Puffer.clear();

    // An unprocessed record is neither acknowledged nor kept as the last one, and the sample
    // stays.
    if (!m_Satz_verarbeitet)
        return;
    if (m_s.settings.LL_Quittung == 1)
        m_s.port.output(QByteArray(1, kAck));
    m_letzter_Datensatz = m_Datensatz;
    m_Datensatz.clear();
    m_Lern_Satz.clear();
    // Closing and reopening discards whatever the port had buffered. A port that does not
    // open again is left to the serial link.
    m_s.port.setPortOpen(false);
    if (!m_s.port.setPortOpen(true))
        emit reopenFailed(m_s.port.errorText());
}

void ReceiveEngine::prepareSample()
{
    if (!m_Datensatz.isEmpty())
        m_letzter_Datensatz = m_Datensatz;
    else
        m_Datensatz = m_letzter_Datensatz;
}

void ReceiveEngine::clearReceiveState()
{
    m_Empf_Puffer.clear();
    m_Datensatz.clear();
    m_Lern_Satz.clear();
    showStateToPort();
}

void ReceiveEngine::Command1_Click()
{
    geb_to_learn(QStringLiteral("\x04\x31\x05\x32\x05")); // EOT "1" ENQ "2" ENQ
}

void ReceiveEngine::Command2_Click()
{
    // With a record length of 15, this completes a record when it follows Command1's selection,
    // because the buffer is then collecting.
    geb_to_learn(QStringLiteral("000012341234123412341234123412341234123412341234E"));
}
