#pragma once

#include "platform/SystemRestart.h"

#include <QDBusConnection>
#include <QString>

// The restart through systemd-logind: Reboot on org.freedesktop.login1.Manager, not
// interactive, so the system's policy (polkit) decides whether this user may restart the
// machine without being asked. The bus is connected at the first request, and again at a
// later one when the connection has gone. Nothing waits for the answer: it arrives in the
// event loop, and an error answer (a refusal, no logind, no answer within the time limit) is
// reported as refused with the D-Bus error's name and message; a bus that cannot be reached is
// reported at once, with its connection's error.
class LogindRestart final : public SystemRestart
{
public:
    // How long logind's answer may take; D-Bus's own default.
    static constexpr int kReplyTimeoutMs = 25000;

    // The system bus, or the bus at the address (tests have a bus of their own).
    explicit LogindRestart(QString busAddress = {}, int replyTimeoutMs = kReplyTimeoutMs);
    ~LogindRestart() override;
    Q_DISABLE_COPY_MOVE(LogindRestart)

    void requestRestart() override;

private:
    void reportRefusal(const QDBusError &error);

    const QString m_busAddress;
    const int m_replyTimeoutMs;
    const QString m_connectionName;
    QDBusConnection m_bus;
};
