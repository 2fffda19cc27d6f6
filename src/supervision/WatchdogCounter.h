#pragma once

// The shared fault counter: unanswered calls and silent minutes raise it, a taken call resets
// it; the minute supervision acts on it.
class WatchdogCounter
{
public:
    int Watchdog_Zaehler() const { return m_count; }
    void add(int amount) { m_count += amount; }
    void reset() { m_count = 0; }
    // The restart test puts the counter just below its expiry.
    void set(int count) { m_count = count; }

private:
    int m_count = 0;
};
