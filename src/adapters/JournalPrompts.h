#pragma once

#include "platform/OperatorPrompts.h"

#include <QList>
#include <QString>

#include <cstdio>

// Operator prompts for a program that runs without anybody in front of it: every prompt is
// written to the journal (standard error) with the answer it got, and the answer is the one
// that keeps calls flowing. A message is acknowledged, a stalled transfer is ignored, a retry
// is not repeated for ever, a question is answered with No (nothing is given up or deleted),
// and a text or a file asked for is not given. Each line carries its priority: a message's
// follows its icon (critical an error; exclamation, and a question that nobody answered, a
// warning; the others a note), a text or a file not given is a warning.
class JournalPrompts final : public OperatorPrompts
{
public:
    explicit JournalPrompts(std::FILE *journal = stderr);

    Button message(const QString &text, Icon icon, const QList<Button> &buttons,
        const QString &title) override;
    std::optional<QString> inputText(
        const QString &prompt, const QString &title, const QString &defaultText) override;
    std::optional<QString> inputSecret(const QString &prompt, const QString &title) override;
    QString fileName(const FileRequest &request) override;
    void beep() override { }

    // The answer given when nobody can be asked, among the buttons offered.
    static Button unattendedAnswer(const QList<Button> &buttons);

private:
    std::FILE *m_journal;
};
