#pragma once

#include "adapters/BusCall.h"
#include "platform/SystemRestart.h"

#include <QString>

#include <chrono>

// The restart through systemd-logind: Reboot on org.freedesktop.login1.Manager, not
// interactive, so the system's policy (polkit) decides whether this user may restart the
// machine without being asked. Each request connects to the bus anew, on a thread of its own.
// Nothing waits for the answer: it arrives in the event loop, and an error answer (a refusal,
// no logind, no answer within the reply limit, a bus that cannot be reached) is reported as
// refused with the D-Bus error's name and message. A bus that accepts the connection and does
// not answer is a refusal once the reply limit and kConnectLimit have passed; while such a
// request still waits for its bus, another request is refused at once.
class LogindRestart final : public SystemRestart
{
public:
    // How long logind's answer may take; D-Bus's own default.
    static constexpr int kReplyTimeoutMs = 25000;
    // How long connecting to the bus may take on top of it.
    static constexpr std::chrono::seconds kConnectLimit {5};

    // The system bus, or the bus at the address (tests have a bus of their own).
    explicit LogindRestart(QString busAddress = {}, int replyTimeoutMs = kReplyTimeoutMs);

    void requestRestart() override;

private:
    BusCall m_bus;
};
