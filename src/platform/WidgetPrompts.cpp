/*
 * Shows the operator prompts as modal Qt dialogs parented to the widget given at construction;
 * message() turns the prompt's buttons into QMessageBox standard buttons through one table and
 * turns the chosen one back through the same table.
 */
#include "platform/WidgetPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <array>
#include <utility>

namespace {

using Button = OperatorPrompts::Button;

// One pair per Button; the buttons are added to the box in this table's order, not in the
// caller's.
constexpr std::array<std::pair<Button, QMessageBox::StandardButton>, 7> kButtons {{
    {Button::Ok, QMessageBox::Ok},
    {Button::Yes, QMessageBox::Yes},
    {Button::No, QMessageBox::No},
    {Button::Cancel, QMessageBox::Cancel},
    {Button::Abort, QMessageBox::Abort},
    {Button::Retry, QMessageBox::Retry},
    {Button::Ignore, QMessageBox::Ignore},
}};

QMessageBox::Icon iconOf(OperatorPrompts::Icon icon)
{
    switch (icon) {
    case OperatorPrompts::Icon::Information: return QMessageBox::Information;
    // Exclamation has no QMessageBox icon of its own and shows as Warning.
    case OperatorPrompts::Icon::Exclamation: return QMessageBox::Warning;
    case OperatorPrompts::Icon::Critical: return QMessageBox::Critical;
    case OperatorPrompts::Icon::Question: return QMessageBox::Question;
    case OperatorPrompts::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

WidgetPrompts::WidgetPrompts(QWidget *parent)
    : m_parent(parent)
{
}

OperatorPrompts::Button WidgetPrompts::message(
    const QString &text, Icon icon, const QList<Button> &buttons, const QString &title)
{
    QMessageBox box(iconOf(icon), title.isEmpty() ? QApplication::applicationDisplayName() : title,
        text, QMessageBox::NoButton, m_parent);
    // No buttons given means OK alone.
    const QList<Button> shown = buttons.isEmpty() ? QList<Button> {Button::Ok} : buttons;
    for (const auto &[button, standard] : kButtons) {
        if (shown.contains(button))
            box.addButton(standard);
    }
    const auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const auto &[button, standard] : kButtons) {
        if (standard == chosen)
            return button;
    }
    // A result that matches no table entry counts as Cancel when Cancel was offered, otherwise as
    // the last button given, such as No for {Yes, No}.
    return shown.contains(Button::Cancel) ? Button::Cancel : shown.last();
}

std::optional<QString> WidgetPrompts::inputText(
    const QString &prompt, const QString &title, const QString &defaultText)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(m_parent, title, prompt, QLineEdit::Normal, defaultText, &ok);
    // A cancel returns nothing, while an accepted empty field returns an empty text, so callers
    // can tell the two apart.
    if (!ok)
        return std::nullopt;
    return text;
}

QString WidgetPrompts::openFileName(const QString &presetPath, const QString &filter)
{
    return QFileDialog::getOpenFileName(m_parent, QString(), presetPath, filter);
}

void WidgetPrompts::beep()
{
    QApplication::beep();
}
