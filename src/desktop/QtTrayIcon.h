#pragma once

#include "platform/TrayIcon.h"

#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <functional>

class QIcon;
class QMenu;

// The notification-area icon as a QSystemTrayIcon with the tip "Telvarin"; the right mouse
// button on it opens the pop-up menu. Where the desktop has no notification area yet (a panel
// that the session starts after the program), an icon that is to be shown waits for it, and
// appears as soon as the area does.
class QtTrayIcon final : public TrayIcon
{
public:
    // How often a waiting icon looks for the notification area.
    static constexpr std::chrono::milliseconds kLookInterval {2000};

    explicit QtTrayIcon(const QIcon &icon);
    // Whether the desktop has a notification area now; Qt's own answer unless a test says.
    QtTrayIcon(const QIcon &icon, std::function<bool()> areaAvailable,
        std::chrono::milliseconds lookInterval = kLookInterval);

    // The pop-up menu of the right mouse button; it stays the caller's.
    void setPopUpMenu(QMenu *menu) { m_icon.setContextMenu(menu); }

    void addIcon() override;
    void removeIcon() override;

    const QSystemTrayIcon &icon() const { return m_icon; }
    // An icon that is to be shown waits for the notification area.
    bool waitingForArea() const { return m_lookForArea.isActive(); }

private:
    QSystemTrayIcon m_icon;
    std::function<bool()> m_areaAvailable;
    QTimer m_lookForArea;
};
