#include "adapters/JournalPrompts.h"

#include <array>

namespace {

// The order of preference: the first one offered is the answer.
constexpr std::array kPreference {OperatorPrompts::Button::Ok, OperatorPrompts::Button::Ignore,
    OperatorPrompts::Button::Cancel, OperatorPrompts::Button::No, OperatorPrompts::Button::Abort,
    OperatorPrompts::Button::Yes, OperatorPrompts::Button::Retry};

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
    return {};
}

// One journal line per prompt: line ends inside the text become " / ".
QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" / "));
    text.replace(QLatin1Char('\n'), QLatin1String(" / "));
    text.replace(QLatin1Char('\r'), QLatin1String(" / "));
    return text.trimmed();
}

} // namespace

JournalPrompts::JournalPrompts(std::FILE *journal)
    : m_journal(journal)
{
}

OperatorPrompts::Button JournalPrompts::unattendedAnswer(const QList<Button> &buttons)
{
    if (buttons.isEmpty())
        return Button::Ok;
    for (Button button : kPreference) {
        if (buttons.contains(button))
            return button;
    }
    return buttons.first();
}

OperatorPrompts::Button JournalPrompts::message(
    const QString &text, Icon, const QList<Button> &buttons, const QString &title)
{
    const Button answer = unattendedAnswer(buttons);
    const QString heading = title.isEmpty() ? QString() : oneLine(title) + QStringLiteral(": ");
    write(QStringLiteral("Meldung: %1%2 -> %3").arg(heading, oneLine(text), nameOf(answer)));
    return answer;
}

std::optional<QString> JournalPrompts::inputText(
    const QString &prompt, const QString &title, const QString &)
{
    write(QStringLiteral("Eingabe: %1: %2 -> Abbrechen").arg(oneLine(title), oneLine(prompt)));
    return std::nullopt;
}

std::optional<QString> JournalPrompts::inputSecret(const QString &prompt, const QString &title)
{
    return inputText(prompt, title, QString());
}

QString JournalPrompts::fileName(const FileRequest &request)
{
    write(QStringLiteral("Dateiauswahl: %1 -> Abbrechen").arg(oneLine(request.presetPath)));
    return {};
}

void JournalPrompts::write(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), m_journal);
    std::fflush(m_journal);
}
