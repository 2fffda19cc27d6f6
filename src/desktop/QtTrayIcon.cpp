/*
 * Shows the notification-area icon at once when the area exists. Otherwise a repeating timer calls
 * addIcon every lookInterval until the area appears, and removeIcon ends that wait.
 */
#include "desktop/QtTrayIcon.h"

QtTrayIcon::QtTrayIcon(const QIcon &icon)
    : QtTrayIcon(icon, &QSystemTrayIcon::isSystemTrayAvailable)
{
}

QtTrayIcon::QtTrayIcon(
    const QIcon &icon, std::function<bool()> areaAvailable, std::chrono::milliseconds lookInterval)
    : m_icon(icon)
    , m_areaAvailable(std::move(areaAvailable))
{
    m_icon.setToolTip(QStringLiteral("Telvarin"));
    m_lookForArea.setInterval(lookInterval);
    QObject::connect(&m_lookForArea, &QTimer::timeout, &m_icon, [this] { addIcon(); });
}

void QtTrayIcon::addIcon()
{
    // Starting a timer that is already active restarts its interval.
    if (!m_areaAvailable()) {
        m_lookForArea.start();
        return;
    }
    m_lookForArea.stop();
    m_icon.show();
}

void QtTrayIcon::removeIcon()
{
    m_lookForArea.stop();
    m_icon.hide();
}
