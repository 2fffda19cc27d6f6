#include "adapters/LogindRestart.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

LogindRestart::LogindRestart(QString busAddress, int replyTimeoutMs)
    : m_busAddress(std::move(busAddress))
    , m_replyTimeoutMs(replyTimeoutMs)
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
    // A bus that cannot be reached has no answer to wait for.
    if (!m_bus.isConnected()) {
        reportRefusal(m_bus.lastError());
        return;
    }
    QDBusMessage reboot = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("Reboot"));
    reboot << false; // not interactive: nobody is asked for a password
    auto *answer = new QDBusPendingCallWatcher(m_bus.asyncCall(reboot, m_replyTimeoutMs), this);
    connect(
        answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            if (call->isError())
                reportRefusal(call->error());
        });
}

void LogindRestart::reportRefusal(const QDBusError &error)
{
    emit refused(QStringLiteral("%1: %2").arg(error.name(), error.message()));
}
