#pragma once

#include "platform/SystemQueries.h"

#include <QDBusConnection>

#include <chrono>

class QDBusMessage;

// The questions to the system's services over D-Bus: logind's CanReboot on
// org.freedesktop.login1.Manager, timedated's property NTPSynchronized of
// org.freedesktop.timedate1. Each call waits for its answer at most the limit; the bus is
// connected at the first question.
class SystemBusQueries final : public SystemQueries
{
public:
    // The system bus, or the bus at the address (tests have a bus of their own).
    explicit SystemBusQueries(
        QString busAddress = {}, std::chrono::milliseconds limit = std::chrono::seconds(5));
    ~SystemBusQueries() override;
    Q_DISABLE_COPY_MOVE(SystemBusQueries)

    Answer<QString> canReboot() override;
    Answer<bool> clockSynchronised() override;

private:
    // The reply to the call; an error reply when there is no bus or no answer in time.
    QDBusMessage ask(const QDBusMessage &call);

    const QString m_busAddress;
    const QString m_connectionName;
    const std::chrono::milliseconds m_limit;
    QDBusConnection m_bus;
};
