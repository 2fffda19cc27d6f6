/*
 * Carries out the serial-port service commands through the port's getters and setters. Number
 * entries go through enterNumber, which presets the current value, converts the text with
 * numberEntry16 and writes the result through member pointers. The line-state commands read a
 * modem line and show its state. A failing port call is reported with the port's own error text.
 */
#include "tools/PortDiagnostics.h"

#include "config/NumberEntry.h"
#include "platform/OperatorPrompts.h"
#include "platform/SerialPort.h"

PortDiagnostics::PortDiagnostics(Services services, QObject *parent)
    : QObject(parent)
    , m_s(services)
{
}

void PortDiagnostics::showError(const QString &text)
{
    m_s.prompts.message(text, OperatorPrompts::Icon::Exclamation, {OperatorPrompts::Button::Ok});
}

void PortDiagnostics::enterNumber(const NumberMember &member)
{
    // The box is preset with the value the port reports now, read through the getter member
    // pointer.
    const std::optional<QString> answer = m_s.prompts.inputText(
        member.prompt, member.title, QString::number((m_s.port.*member.get)()));
    // Both Cancel and an empty answer leave the port unchanged.
    if (!answer || answer->isEmpty())
        return;
    const std::optional<qint16> value = numberEntry16(*answer);
    // A text that numberEntry16 rejects is reported as "Überlauf", and nothing is written.
    if (!value) {
        showError(QStringLiteral("Überlauf"));
        return;
    }
    if (!(m_s.port.*member.set)(*value))
        showError(m_s.port.errorText());
}

void PortDiagnostics::mnuInputLen_Click()
{
    enterNumber({&SerialPort::inputLen, &SerialPort::setInputLen,
        QStringLiteral("Geben Sie die neue Eingabelänge (InputLen) ein:"),
        QStringLiteral("InputLen")});
}

void PortDiagnostics::mnuRThreshold_Click()
{
    enterNumber({&SerialPort::rThreshold, &SerialPort::setRThreshold,
        QStringLiteral("Geben Sie einen neuen Wert für die maximal gepufferte Anzahl der "
                       "empfangenen Bytes ein:"),
        QStringLiteral("Empfangslimit (RThreshold)")});
}

void PortDiagnostics::mnuSThreshold_Click()
{
    enterNumber({&SerialPort::sThreshold, &SerialPort::setSThreshold,
        QStringLiteral("Geben Sie einen neuen Wert für die maximal gepufferte Anzahl der "
                       "Sendebytes ein:"),
        QStringLiteral("Sendelimit (SThreshold)")});
}

void PortDiagnostics::mnuParRep_Click()
{
    // Only the first character of the answer is used, so "AB" sets "A".
    const std::optional<QString> answer =
        m_s.prompts.inputText(QStringLiteral("Geben Sie das Ersetzungszeichen ein:"),
            QStringLiteral("Ersetzen bei Paritätsfehler"), m_s.port.parityReplace());
    // A cancelled box clears the replacement as an empty answer does.
    if (!m_s.port.setParityReplace(answer.value_or(QString()).left(1)))
        showError(m_s.port.errorText());
}

bool PortDiagnostics::mnuDTREnable_Click()
{
    // On failure the error is shown and DTR keeps its state.
    if (!m_s.port.setDtrEnable(!m_s.port.dtrEnable()))
        showError(m_s.port.errorText());
    // The state is read back from the port, so after a failed switch the check mark still shows
    // the real state.
    return m_s.port.dtrEnable();
}

void PortDiagnostics::showLine(const QString &name, std::optional<bool> state)
{
    if (!state) {
        showError(m_s.port.errorText());
        return;
    }
    // For a line that holds, the box reads, for example, "CTSHolding = True".
    m_s.prompts.message(
        name + QStringLiteral(" = ") + (*state ? QStringLiteral("True") : QStringLiteral("False")),
        OperatorPrompts::Icon::None, {OperatorPrompts::Button::Ok});
}

void PortDiagnostics::mnuHCD_Click()
{
    showLine(QStringLiteral("CDHolding"), m_s.port.cdHolding());
}

void PortDiagnostics::mnuHCTS_Click()
{
    showLine(QStringLiteral("CTSHolding"), m_s.port.ctsHolding());
}

void PortDiagnostics::mnuHDSR_Click()
{
    showLine(QStringLiteral("DSRHolding"), m_s.port.dsrHolding());
}
