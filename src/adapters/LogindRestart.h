#pragma once

#include "platform/SystemRestart.h"

#include <QDBusConnection>

// The restart through systemd-logind: Reboot on org.freedesktop.login1.Manager, not
// interactive, so the system's policy (polkit) decides whether this user may restart the
// machine without being asked. The call is sent without waiting for its answer; a refusal or a
// missing bus changes nothing.
class LogindRestart final : public SystemRestart
{
public:
    // The system bus; tests hand in a bus of their own.
    explicit LogindRestart(const QDBusConnection &bus = QDBusConnection::systemBus());

    void requestRestart() override;

private:
    QDBusConnection m_bus;
};
