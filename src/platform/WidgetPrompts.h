/*
 * Declares the Qt-dialog prompts; every dialog they show is parented to one widget kept for the
 * object's life.
 */
#pragma once

#include "platform/OperatorPrompts.h"

class QWidget;

// Operator prompts as Qt dialogs: QMessageBox, QInputDialog, QFileDialog, QApplication::beep.
class WidgetPrompts final : public OperatorPrompts
{
public:
    explicit WidgetPrompts(QWidget *parent = nullptr);

    Button message(const QString &text, Icon icon, const QList<Button> &buttons,
        const QString &title) override;
    std::optional<QString> inputText(
        const QString &prompt, const QString &title, const QString &defaultText) override;
    QString openFileName(const QString &presetPath, const QString &filter) override;
    void beep() override;

private:
    // Not owned; null shows the dialogs without a parent window.
    QWidget *m_parent;
};
