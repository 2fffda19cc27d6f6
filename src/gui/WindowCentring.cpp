#include "gui/WindowCentring.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

WindowCentring::WindowCentring(QWidget &window)
    : QObject(&window)
    , m_window(window)
{
    m_window.installEventFilter(this);
}

void WindowCentring::centre()
{
    m_pending = true;
    m_centredWith.reset();
    if (m_window.isVisible())
        centreNow();
}

bool WindowCentring::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_window || !m_pending)
        return false;
    // The frame comes without an event of its own, some time after the window is shown: it is
    // looked for whenever the window is placed, activated or painted.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
    case QEvent::UpdateRequest:
        if (m_centredWith != frameMargins())
            centreNow();
        break;
    default: break;
    }
    return false;
}

QMargins WindowCentring::frameMargins() const
{
    const QWindow *handle = m_window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

void WindowCentring::centreNow()
{
    m_centredWith = frameMargins();
    // Without a frame yet, or without a window manager that ever adds one, the next move may
    // bring it.
    m_pending = m_centredWith->isNull();
    const QRect frame = m_window.frameGeometry();
    m_window.move(
        m_window.pos() + m_window.screen()->availableGeometry().center() - frame.center());
}
