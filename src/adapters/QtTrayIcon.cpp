/*
 * Sets the tooltip once, and shows the icon only where a system tray exists.
 */
#include "adapters/QtTrayIcon.h"

QtTrayIcon::QtTrayIcon(const QIcon &icon)
    : m_icon(icon)
{
    m_icon.setToolTip(QStringLiteral("Telvarin"));
}

void QtTrayIcon::addIcon()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_icon.show();
}
