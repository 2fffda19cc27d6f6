#pragma once

#include <QList>
#include <QString>

#include <optional>

// Everything the core says to or asks of the operator outside its own windows: message
// boxes, text-entry boxes, file dialogs and the system beep. Each call waits for the answer
// while other events keep running.
class OperatorPrompts
{
public:
    enum class Icon { None, Information, Exclamation, Critical, Question };
    enum class Button { Ok, Yes, No, Cancel, Abort, Retry, Ignore };

    virtual ~OperatorPrompts() = default;

    // Shows a message box with the buttons (OK alone when empty) and returns the one chosen;
    // without a title the box carries the program's name.
    virtual Button message(const QString &text, Icon icon, const QList<Button> &buttons = {},
        const QString &title = QString()) = 0;
    // Asks for a text; nothing when the operator cancels.
    virtual std::optional<QString> inputText(
        const QString &prompt, const QString &title, const QString &defaultText) = 0;
    // Asks for a secret (a password, a code): what is typed is masked and never shown, logged
    // or offered back. Nothing when the operator cancels, and nothing where the prompts cannot
    // mask an answer.
    virtual std::optional<QString> inputSecret(const QString &prompt, const QString &title)
    {
        Q_UNUSED(prompt)
        Q_UNUSED(title)
        return std::nullopt;
    }
    // What a file dialog asks for: an existing file to open, any file name to open (the caller
    // looks at whether it exists), or a file to save to.
    enum class FileMode { OpenExisting, OpenAny, Save };
    struct FileRequest
    {
        FileMode mode = FileMode::OpenExisting;
        QString title;
        QString presetPath;
        // Pairs of description and pattern separated by '|', e.g.
        // "Profile (*.prf)|*.prf|Alle Dateien (*.*)|*.*"; or a Qt name filter.
        QString filter;
    };

    // Shows a file dialog; the chosen path, empty when the operator cancels.
    virtual QString fileName(const FileRequest &request) = 0;
    // Asks for an existing file to open; empty when the operator cancels.
    QString openFileName(const QString &presetPath, const QString &filter)
    {
        return fileName({FileMode::OpenExisting, QString(), presetPath, filter});
    }
    virtual void beep() = 0;
};
