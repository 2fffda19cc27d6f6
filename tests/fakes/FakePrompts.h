#pragma once

#include "platform/OperatorPrompts.h"

#include <QQueue>
#include <QStringList>

#include <functional>

// Scripted operator: answers come from queues, and every prompt is recorded.
class FakePrompts final : public OperatorPrompts
{
public:
    Button message(
        const QString &text, Icon icon, const QList<Button> &buttons, const QString &title) override
    {
        messages << text;
        titles << title;
        icons << icon;
        if (whileAsked)
            whileAsked();
        if (!buttonAnswers.isEmpty())
            return buttonAnswers.dequeue();
        return buttons.isEmpty() ? Button::Ok : buttons.first();
    }
    std::optional<QString> inputText(
        const QString &prompt, const QString &title, const QString &) override
    {
        inputPrompts << prompt + u'|' + title;
        return textAnswers.isEmpty() ? std::nullopt : textAnswers.dequeue();
    }
    // Answered from the same queue as a text; recorded apart, so that a test sees which
    // prompts mask their input.
    std::optional<QString> inputSecret(const QString &prompt, const QString &title) override
    {
        secretPrompts << prompt + u'|' + title;
        return textAnswers.isEmpty() ? std::nullopt : textAnswers.dequeue();
    }
    QString fileName(const FileRequest &request) override
    {
        fileRequests << request;
        fileDialogs << request.presetPath + u'|' + request.filter;
        if (whileChoosingFile)
            whileChoosingFile();
        return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
    }
    void beep() override { ++beeps; }

    // Runs while a message box waits for its answer, as other events would.
    std::function<void()> whileAsked;
    // Runs while a file dialog waits for its answer.
    std::function<void()> whileChoosingFile;
    QQueue<Button> buttonAnswers;
    QQueue<std::optional<QString>> textAnswers;
    QQueue<QString> fileAnswers;
    QList<FileRequest> fileRequests;
    QStringList messages;
    QStringList titles;
    QList<Icon> icons;
    QStringList inputPrompts;
    QStringList secretPrompts;
    QStringList fileDialogs;
    int beeps = 0;
};
