#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The last word on how long the dialler may take: unless it is disarmed in time, the action
// runs on a thread of its own when the time is up (it is meant to leave a marker and end the
// process), whatever the main thread is stuck in.
class Deadline
{
public:
    Deadline(std::chrono::steady_clock::duration after, std::function<void()> action);
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;
    ~Deadline();

    void disarm();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_disarmed = false;
    std::thread m_thread;
};
