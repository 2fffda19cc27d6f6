#include "adapters/LogindRestart.h"

#include <QDBusMessage>

LogindRestart::LogindRestart(const QDBusConnection &bus)
    : m_bus(bus)
{
}

void LogindRestart::requestRestart()
{
    QDBusMessage reboot = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("Reboot"));
    reboot << false; // not interactive: nobody is asked for a password
    m_bus.send(reboot);
}
