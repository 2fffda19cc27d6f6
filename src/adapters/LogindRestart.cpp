/*
 * Sends logind's Reboot through a BusCall and emits refused for an answer that carries a failure.
 */
#include "adapters/LogindRestart.h"

// With the default 25000 ms, the reply may take 25000 ms and the whole call 30000 ms.
LogindRestart::LogindRestart(QString busAddress, int replyTimeoutMs)
    : m_bus(std::move(busAddress), std::chrono::milliseconds(replyTimeoutMs),
        std::chrono::milliseconds(replyTimeoutMs) + kConnectLimit)
{
    connect(&m_bus, &BusCall::answered, this, [this](const BusCall::Answer &answer) {
        if (!answer.failure.isEmpty())
            emit refused(answer.failure);
    });
}

void LogindRestart::requestRestart()
{
    // not interactive: nobody is asked for a password
    m_bus.send({"org.freedesktop.login1", "/org/freedesktop/login1",
        "org.freedesktop.login1.Manager", "Reboot", {false}});
}
