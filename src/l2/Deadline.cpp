/*
 * Each Deadline runs one thread that waits on the condition variable until the due time or until
 * disarm. The predicate form of the wait ignores spurious wakeups, and the action runs only when
 * the time passes with m_disarmed still false.
 */
#include "l2/Deadline.h"

Deadline::Deadline(std::chrono::steady_clock::duration after, std::function<void()> action)
{
    const auto due = std::chrono::steady_clock::now() + after;
    m_thread = std::thread([this, due, action = std::move(action)] {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_until(lock, due, [this] { return m_disarmed; }))
            action();
    });
}

Deadline::~Deadline()
{
    // Disarming before the join lets the thread return at once instead of waiting out the
    // remaining time.
    disarm();
    m_thread.join();
}

void Deadline::disarm()
{
    {
        const std::lock_guard lock(m_mutex);
        m_disarmed = true;
    }
    m_changed.notify_all();
}
