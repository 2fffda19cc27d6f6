#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The longest one attempt may take from the start of the dialler: the program waits 67.5 s
// for an attempt of 45 ring seconds, and whatever the dialler writes must land inside that
// window, never on a later attempt. 1.4 ring times: 63 s for 45 s.
constexpr std::chrono::milliseconds attemptLimit(std::chrono::seconds ringTime)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(ringTime) * 14 / 10;
}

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
