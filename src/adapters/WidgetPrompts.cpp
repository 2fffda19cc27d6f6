/*
 * Shows the operator's prompts as modal Qt dialogs over the parent widget. Each dialog runs
 * through runDialog, which keeps it in m_open while its exec() waits; endPrompts() rejects those
 * and makes every later prompt return at once with its cancelled result. Buttons map to Qt's
 * standard buttons through one table, and file filters in description|patterns form are converted
 * to Qt's form.
 */
#include "adapters/WidgetPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <array>
#include <utility>

namespace {

using Button = OperatorPrompts::Button;

// The order here is the order in which message() adds the buttons; a Button missing here is
// neither shown nor returned.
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

void WidgetPrompts::endPrompts()
{
    // Set before the rejects, so each dialog returning from exec() sees it and a prompt asked
    // afterwards never opens.
    m_ended = true;
    // The innermost first: each closed dialog returns from its own wait.
    for (auto it = m_open.crbegin(); it != m_open.crend(); ++it) {
        if (*it)
            (*it)->reject();
    }
}

// False without showing anything once prompts have ended, and false for a dialog that endPrompts()
// rejected while it waited, whatever its result.
bool WidgetPrompts::runDialog(QDialog &dialog)
{
    if (m_ended)
        return false;
    m_open.append(&dialog);
    const int result = dialog.exec();
    m_open.removeAll(&dialog);
    return !m_ended && result == QDialog::Accepted;
}

OperatorPrompts::Button WidgetPrompts::message(
    const QString &text, Icon icon, const QList<Button> &buttons, const QString &title)
{
    QMessageBox box(iconOf(icon), title.isEmpty() ? QApplication::applicationDisplayName() : title,
        text, QMessageBox::NoButton, m_parent);
    // No buttons given means a lone Ok.
    const QList<Button> shown = buttons.isEmpty() ? QList<Button> {Button::Ok} : buttons;
    for (const auto &[button, standard] : kButtons) {
        if (shown.contains(button))
            box.addButton(standard);
    }
    runDialog(box);
    const QMessageBox::StandardButton chosen =
        m_ended ? QMessageBox::NoButton : box.standardButton(box.clickedButton());
    for (const auto &[button, standard] : kButtons) {
        if (standard == chosen)
            return button;
    }
    // When no table button matches: Cancel if it was offered or prompts have ended, otherwise the
    // last button in the caller's list, e.g. {Yes, No} gives No.
    return m_ended || shown.contains(Button::Cancel) ? Button::Cancel : shown.last();
}

std::optional<QString> WidgetPrompts::inputText(
    const QString &prompt, const QString &title, const QString &defaultText)
{
    QInputDialog box(m_parent);
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(title);
    box.setLabelText(prompt);
    box.setTextValue(defaultText);
    if (!runDialog(box))
        return std::nullopt;
    return box.textValue();
}

// A filter without '|' passes unchanged; otherwise each description|patterns pair becomes one
// entry, entries are joined by ';;' and an odd last part is dropped. Example: "Text
// (*.txt)|*.txt;*.log|All|*.*" gives "Text (*.txt *.log);;All (*)".
QString WidgetPrompts::qtNameFilter(const QString &filter)
{
    if (!filter.contains(u'|'))
        return filter;
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString &description = parts.at(i);
        // Qt takes the patterns from the parentheses at the end of the description.
        QString patterns = parts.at(i + 1);
        patterns.replace(u';', u' ');
        if (patterns == u"*.*")
            patterns = QStringLiteral("*");
        // Parenthesised patterns already in the description are cut, so Qt reads only the
        // converted ones.
        const QString shown = description.section(u'(', 0, 0).trimmed();
        filters << shown + QStringLiteral(" (") + patterns + u')';
    }
    return filters.join(QStringLiteral(";;"));
}

QString WidgetPrompts::fileName(const FileRequest &request)
{
    QFileDialog dialog(m_parent, request.title, request.presetPath, qtNameFilter(request.filter));
    switch (request.mode) {
    case FileMode::OpenExisting:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileMode::OpenAny:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case FileMode::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Whether to replace a file is the caller's question, never the dialog's.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        break;
    }
    if (!runDialog(dialog))
        return {};
    return dialog.selectedFiles().value(0);
}

void WidgetPrompts::beep()
{
    QApplication::beep();
}
