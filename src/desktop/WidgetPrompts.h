#pragma once

#include "platform/OperatorPrompts.h"

#include <QList>
#include <QPointer>

class QDialog;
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
    std::optional<QString> inputSecret(const QString &prompt, const QString &title) override;
    QString fileName(const FileRequest &request) override;

    // A filter of description and pattern pairs ("Text (*.log)|*.log|...") as Qt's name filters
    // ("Text (*.log);;..."); a filter without '|' is taken as it is.
    static QString qtNameFilter(const QString &filter);
    void beep() override;

    // The program is ending: every open prompt is closed and answers Cancel or nothing, and
    // so does every later one, at once.
    void endPrompts();

private:
    // The window that asked: the active one, else the one given at construction. A box on it
    // stays above it and gives the activation back to it when it closes.
    QWidget *askingWindow() const;
    std::optional<QString> askText(
        const QString &prompt, const QString &title, const QString &defaultText, bool secret);
    // Whether the operator accepted the dialog; never once the prompts have ended.
    bool runDialog(QDialog &dialog);

    QWidget *m_parent;
    QList<QPointer<QDialog>> m_open;
    bool m_ended = false;
};
