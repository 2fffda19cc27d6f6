#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include <pthread.h>

// A blocking library call on a thread of its own, which nobody waits for beyond a bound of its
// own choosing. libcapi20 blocks without any limit: in a connect or read on a controller that
// does not answer, and on its machine-wide semaphore, which any local user may hold. The call
// can be interrupted: a signal without restart ends the connect or read it is blocked in. The
// thread is detached; a call that never ends holds nothing the process needs to quit.
class DetachedCall
{
public:
    // Starts the work on its thread; nothing when no thread could be made.
    static std::shared_ptr<DetachedCall> start(std::function<void()> work);
    ~DetachedCall();
    DetachedCall(const DetachedCall &) = delete;
    DetachedCall &operator=(const DetachedCall &) = delete;

    // Whether the work has ended, waiting up to `wait` for it. The wait is a relative one of
    // poll(), as the event loop's are, so that it keeps its length where the clocks are sped up
    // for tests. What the work wrote before it ended is then visible to the caller.
    bool ended(std::chrono::milliseconds wait);
    // Interrupts the blocking call the work is in, if it still runs. A signal that comes just
    // before the work blocks is lost, so a caller that wants it ended interrupts it repeatedly.
    void interrupt();

private:
    DetachedCall();
    void run(const std::function<void()> &work);

    std::mutex m_mutex;
    bool m_ended = false;
    pthread_t m_thread {};
    int m_endedEvent = -1; // an event descriptor, readable once the work has ended
};
