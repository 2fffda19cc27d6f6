/*
 * Creates an empty, read-only text window that is a top-level window of its own. Its close button
 * becomes a closeRequested signal: the window stays open and the connected receiver decides what
 * happens.
 */
#include "gui/DialerWindow.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// Room for the empty text box; nothing in the window asks for more.
constexpr QSize kWindowSize(400, 240);

} // namespace

DialerWindow::DialerWindow(const QString &name, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(name);
    setWindowTitle(QStringLiteral("Modem send"));
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(kWindowSize);
    auto *txtTerm = new QPlainTextEdit(this);
    txtTerm->setObjectName(QStringLiteral("txtTerm"));
    txtTerm->setReadOnly(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(txtTerm);
}

void DialerWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    emit closeRequested();
}
