#pragma once

#include "platform/SystemRestart.h"

#include <QDBusConnection>
#include <QString>

// The restart through systemd-logind: Reboot on org.freedesktop.login1.Manager, not
// interactive, so the system's policy (polkit) decides whether this user may restart the
// machine without being asked. The bus is connected at the first request, and again at a
// later one when the connection has gone; the call is sent without waiting for its answer, so a
// refusal, a missing logind or a missing bus changes nothing.
class LogindRestart final : public SystemRestart
{
public:
    // The system bus, or the bus at the address (tests have a bus of their own).
    explicit LogindRestart(QString busAddress = {});
    ~LogindRestart() override;
    Q_DISABLE_COPY_MOVE(LogindRestart)

    void requestRestart() override;

private:
    const QString m_busAddress;
    const QString m_connectionName;
    QDBusConnection m_bus;
};
