#include "adapters/SystemBusQueries.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

QString failureOf(const QDBusMessage &reply)
{
    return reply.errorMessage().isEmpty()
               ? reply.errorName()
               : reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

} // namespace

SystemBusQueries::SystemBusQueries(QString busAddress, std::chrono::milliseconds limit)
    : m_busAddress(std::move(busAddress))
    , m_connectionName(QStringLiteral("telvarin-queries-%1").arg(reinterpret_cast<quintptr>(this)))
    , m_limit(limit)
    , m_bus(m_connectionName)
{
}

SystemBusQueries::~SystemBusQueries()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QDBusMessage SystemBusQueries::ask(const QDBusMessage &call)
{
    if (!m_bus.isConnected()) {
        QDBusConnection::disconnectFromBus(m_connectionName);
        m_bus = m_busAddress.isEmpty()
                    ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName)
                    : QDBusConnection::connectToBus(m_busAddress, m_connectionName);
    }
    if (!m_bus.isConnected())
        return call.createErrorReply(m_bus.lastError());
    return m_bus.call(call, QDBus::Block, static_cast<int>(m_limit.count()));
}

SystemQueries::Answer<QString> SystemBusQueries::canReboot()
{
    const QDBusMessage reply = ask(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("CanReboot")));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {std::nullopt, failureOf(reply)};
    const QVariant answer = reply.arguments().value(0);
    if (answer.typeId() != QMetaType::QString)
        return {std::nullopt, QStringLiteral("CanReboot gab keinen Text zurück")};
    return {answer.toString(), {}};
}

SystemQueries::Answer<bool> SystemBusQueries::clockSynchronised()
{
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.timedate1"),
        QStringLiteral("/org/freedesktop/timedate1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.timedate1") << QStringLiteral("NTPSynchronized");
    const QDBusMessage reply = ask(get);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {std::nullopt, failureOf(reply)};
    const QVariant answer = reply.arguments().value(0).value<QDBusVariant>().variant();
    if (answer.typeId() != QMetaType::Bool)
        return {std::nullopt, QStringLiteral("NTPSynchronized ist kein Wahrheitswert")};
    return {answer.toBool(), {}};
}
