/*
 * Answers operator prompts when nobody is present and writes each one to the journal as a single
 * line. message picks the answer through unattendedAnswer and kPreference, names it with nameOf
 * and sets the line's priority from the icon through priorityOf. Text, secret and file requests
 * are journaled as cancelled and return nothing.
 */
#include "adapters/JournalPrompts.h"

#include "adapters/JournalLine.h"

#include <array>

namespace {

// The order of preference: the first one offered is the answer.
constexpr std::array kPreference {OperatorPrompts::Button::Ok, OperatorPrompts::Button::Ignore,
    OperatorPrompts::Button::Cancel, OperatorPrompts::Button::No, OperatorPrompts::Button::Abort,
    OperatorPrompts::Button::Yes, OperatorPrompts::Button::Retry};

// Cancel and Abort map to the same word, so the journal line does not tell them apart.
QString nameOf(OperatorPrompts::Button button)
{
    switch (button) {
    case OperatorPrompts::Button::Ok: return QStringLiteral("OK");
    case OperatorPrompts::Button::Yes: return QStringLiteral("Ja");
    case OperatorPrompts::Button::No: return QStringLiteral("Nein");
    case OperatorPrompts::Button::Cancel: return QStringLiteral("Abbrechen");
    case OperatorPrompts::Button::Abort: return QStringLiteral("Abbrechen");
    case OperatorPrompts::Button::Retry: return QStringLiteral("Wiederholen");
    case OperatorPrompts::Button::Ignore: return QStringLiteral("Ignorieren");
    }
    // Reached only for a value outside the listed cases; the answer is then journaled with an
    // empty name.
    return {};
}

// How much a message matters: an error, a warning, or a note. A question answered for the
// operator is a warning: nobody decided it.
JournalPriority priorityOf(OperatorPrompts::Icon icon)
{
    switch (icon) {
    case OperatorPrompts::Icon::Critical: return JournalPriority::Error;
    case OperatorPrompts::Icon::Exclamation:
    case OperatorPrompts::Icon::Question: return JournalPriority::Warning;
    case OperatorPrompts::Icon::None:
    case OperatorPrompts::Icon::Information: return JournalPriority::Info;
    }
    return JournalPriority::Info;
}

} // namespace

JournalPrompts::JournalPrompts(std::FILE *journal)
    : m_journal(journal)
{
}

OperatorPrompts::Button JournalPrompts::unattendedAnswer(const QList<Button> &buttons)
{
    // With no buttons offered the answer is Ok, although Ok was not offered.
    if (buttons.isEmpty())
        return Button::Ok;
    // For buttons {Yes, No} the loop stops at No, which comes before Yes in kPreference; for
    // {Retry, Cancel} it stops at Cancel.
    for (Button button : kPreference) {
        if (buttons.contains(button))
            return button;
    }
    return buttons.first();
}

OperatorPrompts::Button JournalPrompts::message(
    const QString &text, Icon icon, const QList<Button> &buttons, const QString &title)
{
    const Button answer = unattendedAnswer(buttons);
    // With title "Verbindung", text "x" and buttons {Yes, No}, the line reads "Meldung:
    // Verbindung: x -> Nein"; an empty title leaves out the heading and its colon.
    const QString heading = title.isEmpty() ? QString() : title.trimmed() + QStringLiteral(": ");
    writeJournalLine(m_journal, priorityOf(icon),
        QStringLiteral("Meldung: %1%2 -> %3").arg(heading, text.trimmed(), nameOf(answer)));
    return answer;
}

std::optional<QString> JournalPrompts::inputText(
    const QString &prompt, const QString &title, const QString &)
{
    writeJournalLine(m_journal, JournalPriority::Warning,
        QStringLiteral("Eingabe: %1: %2 -> Abbrechen").arg(title.trimmed(), prompt.trimmed()));
    return std::nullopt;
}

std::optional<QString> JournalPrompts::inputSecret(const QString &prompt, const QString &title)
{
    // The secret is journaled like a text request: only the prompt and the title are written, and
    // no value is ever returned.
    return inputText(prompt, title, QString());
}

QString JournalPrompts::fileName(const FileRequest &request)
{
    writeJournalLine(m_journal, JournalPriority::Warning,
        QStringLiteral("Dateiauswahl: %1 -> Abbrechen").arg(request.presetPath.trimmed()));
    return {};
}
