#include "adapters/LogindRestart.h"

#include <QDBusMessage>

LogindRestart::LogindRestart(QString busAddress)
    : m_busAddress(std::move(busAddress))
    , m_connectionName(QStringLiteral("telvarin-restart-%1").arg(reinterpret_cast<quintptr>(this)))
    , m_bus(m_connectionName)
{
}

LogindRestart::~LogindRestart()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void LogindRestart::requestRestart()
{
    if (!m_bus.isConnected()) {
        QDBusConnection::disconnectFromBus(m_connectionName);
        m_bus = m_busAddress.isEmpty()
                    ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName)
                    : QDBusConnection::connectToBus(m_busAddress, m_connectionName);
    }
    QDBusMessage reboot = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("Reboot"));
    reboot << false; // not interactive: nobody is asked for a password
    m_bus.send(reboot);
}
