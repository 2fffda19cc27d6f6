#include "desktop/WidgetPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <array>
#include <utility>

namespace {

using Button = OperatorPrompts::Button;

// What a window manager's title bar needs beside the title: the icon, the close button and
// their margins (pixels).
constexpr int kTitleBarButtons = 120;

constexpr std::array<std::pair<Button, QMessageBox::StandardButton>, 7> kButtons {{
    {Button::Ok, QMessageBox::Ok},
    {Button::Yes, QMessageBox::Yes},
    {Button::No, QMessageBox::No},
    {Button::Cancel, QMessageBox::Cancel},
    {Button::Abort, QMessageBox::Abort},
    {Button::Retry, QMessageBox::Retry},
    {Button::Ignore, QMessageBox::Ignore},
}};

// The columns of the file dialog's details.
constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kChangedColumn = 3;

// The file dialog's sizes and dates in the language of the program: Qt writes them in the
// session's own.
class FileSizesAndDates final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QFileInfo file(index.data(QFileSystemModel::FilePathRole).toString());
        if (index.column() == kSizeColumn && file.isFile())
            option->text = QLocale().formattedDataSize(file.size());
        else if (index.column() == kChangedColumn)
            option->text = QLocale().toString(file.lastModified(), QLocale::ShortFormat);
    }
};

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
    m_ended = true;
    // The innermost first: each closed dialog returns from its own wait.
    for (auto it = m_open.crbegin(); it != m_open.crend(); ++it) {
        if (*it)
            (*it)->reject();
    }
}

bool WidgetPrompts::runDialog(QDialog &dialog)
{
    if (m_ended)
        return false;
    m_open.append(&dialog);
    const int result = dialog.exec();
    m_open.removeAll(&dialog);
    // The window that asked takes the keyboard back, whatever the window manager chooses.
    if (QWidget *asking = dialog.parentWidget(); asking && asking->isVisible())
        asking->activateWindow();
    return !m_ended && result == QDialog::Accepted;
}

OperatorPrompts::Button WidgetPrompts::message(
    const QString &text, Icon icon, const QList<Button> &buttons, const QString &title)
{
    QMessageBox box(iconOf(icon), title.isEmpty() ? QApplication::applicationDisplayName() : title,
        text, QMessageBox::NoButton, askingWindow());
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
    return m_ended || shown.contains(Button::Cancel) ? Button::Cancel : shown.last();
}

std::optional<QString> WidgetPrompts::inputText(
    const QString &prompt, const QString &title, const QString &defaultText)
{
    return askText(prompt, title, defaultText, false);
}

std::optional<QString> WidgetPrompts::inputSecret(const QString &prompt, const QString &title)
{
    return askText(prompt, title, QString(), true);
}

std::optional<QString> WidgetPrompts::askText(
    const QString &prompt, const QString &title, const QString &defaultText, bool secret)
{
    QInputDialog box(askingWindow());
    box.setInputMode(QInputDialog::TextInput);
    box.setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    box.setWindowTitle(title);
    box.setLabelText(prompt);
    box.setTextValue(defaultText);
    // Wide enough for the whole title beside the buttons of the window's title bar (the
    // dialog's own layout sets its least width, from its entry).
    QFont titleFont = box.font();
    titleFont.setBold(true);
    if (auto *entry = box.findChild<QLineEdit *>())
        entry->setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(title) + kTitleBarButtons);
    if (!runDialog(box))
        return std::nullopt;
    return box.textValue();
}

QWidget *WidgetPrompts::askingWindow() const
{
    QWidget *active = QApplication::activeModalWidget();
    if (!active)
        active = QApplication::activeWindow();
    // A window that is going away (the login after its OK) asks nothing.
    return active && active->isVisible() ? active : m_parent;
}

QString WidgetPrompts::qtNameFilter(const QString &filter)
{
    if (!filter.contains(u'|'))
        return filter;
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString &description = parts.at(i);
        // Qt takes the patterns from the parentheses at the end of the description, and
        // matches them without regard to case.
        QString patterns = parts.at(i + 1);
        patterns.replace(u';', u' ');
        if (patterns == u"*.*")
            patterns = QStringLiteral("*");
        // A description that states its patterns is shown as it is written.
        if (description.contains(u'(') && description.endsWith(u')')
            && description.section(u'(', -1).chopped(1).compare(patterns, Qt::CaseInsensitive)
                   == 0) {
            filters << description;
            continue;
        }
        const QString shown = description.section(u'(', 0, 0).trimmed();
        filters << shown + QStringLiteral(" (") + patterns + u')';
    }
    return filters.join(QStringLiteral(";;"));
}

QString WidgetPrompts::fileName(const FileRequest &request)
{
    QFileDialog dialog(
        askingWindow(), request.title, request.presetPath, qtNameFilter(request.filter));
    dialog.setItemDelegate(new FileSizesAndDates(&dialog));
    // The details are shown whole: the name takes what the other columns leave.
    if (auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    }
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
