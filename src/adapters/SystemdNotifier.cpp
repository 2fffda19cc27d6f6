/*
 * Hands each state line to sd_notify; the watchdog timer runs only when sd_watchdog_enabled
 * reports a nonzero period, and stopping() halts it before the last message.
 */
#include "adapters/SystemdNotifier.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <climits>
#include <cstdint>

SystemdNotifier::SystemdNotifier(QObject *parent)
    : QObject(parent)
{
    std::uint64_t periodUs = 0;
    if (sd_watchdog_enabled(0, &periodUs) <= 0 || periodUs == 0)
        return;
    // Microseconds divided by 2000 give half the period in milliseconds: 30,000,000 µs become
    // 15,000 ms; the clamp lifts a period under 2 ms to 1 ms and caps a huge one at INT_MAX.
    m_watchdog.setInterval(
        static_cast<int>(std::clamp<std::uint64_t>(periodUs / 2000, 1, INT_MAX)));
    connect(&m_watchdog, &QTimer::timeout, this, [this] { send("WATCHDOG=1"); });
    m_watchdog.start();
}

void SystemdNotifier::ready()
{
    send("READY=1");
}

void SystemdNotifier::status(const QString &text)
{
    if (text == m_status)
        return;
    m_status = text;
    // One line: a line end would start another assignment.
    QByteArray line = text.toUtf8();
    line.replace('\n', ' ').replace('\r', ' ');
    send("STATUS=" + line);
}

void SystemdNotifier::stopping()
{
    m_watchdog.stop();
    send("STOPPING=1");
}

void SystemdNotifier::send(const QByteArray &state)
{
    sd_notify(0, state.constData());
}
