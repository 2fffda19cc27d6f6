#pragma once

#include "platform/TrayIcon.h"

#include <QSystemTrayIcon>

class QIcon;
class QMenu;

// The notification-area icon as a QSystemTrayIcon with the tip "Telvarin"; the right mouse
// button on it opens the pop-up menu. Where the desktop has no notification area, adding the
// icon does nothing.
class QtTrayIcon final : public TrayIcon
{
public:
    explicit QtTrayIcon(const QIcon &icon);

    // The pop-up menu of the right mouse button; it stays the caller's.
    void setPopUpMenu(QMenu *menu) { m_icon.setContextMenu(menu); }

    void addIcon() override;
    void removeIcon() override { m_icon.hide(); }

    const QSystemTrayIcon &icon() const { return m_icon; }

private:
    QSystemTrayIcon m_icon;
};
