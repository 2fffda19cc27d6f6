#include "adapters/DetachedCall.h"

#include <csignal>
#include <cstdint>
#include <system_error>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// The signal that interrupts a call: a real-time signal, which nothing else in the process
// uses.
int wakeSignal()
{
    return SIGRTMIN + 3;
}

void wake(int) { }

// The handler does nothing; without SA_RESTART the interrupted connect or read returns EINTR.
void installWakeHandler()
{
    static const bool installed = [] {
        struct sigaction action
        {
        };
        action.sa_handler = &wake;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        return ::sigaction(wakeSignal(), &action, nullptr) == 0;
    }();
    (void)installed;
}

} // namespace

DetachedCall::DetachedCall()
    : m_endedEvent(::eventfd(0, EFD_CLOEXEC))
{
}

DetachedCall::~DetachedCall()
{
    if (m_endedEvent >= 0)
        ::close(m_endedEvent);
}

std::shared_ptr<DetachedCall> DetachedCall::start(std::function<void()> work)
{
    installWakeHandler();
    std::shared_ptr<DetachedCall> call(new DetachedCall);
    if (call->m_endedEvent < 0)
        return nullptr;
    const std::lock_guard lock(call->m_mutex);
    try {
        std::thread thread([call, work = std::move(work)] { call->run(work); });
        call->m_thread = thread.native_handle();
        thread.detach();
    } catch (const std::system_error &) {
        return nullptr;
    }
    return call;
}

void DetachedCall::run(const std::function<void()> &work)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, wakeSignal());
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    work();
    const std::lock_guard lock(m_mutex);
    m_ended = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_endedEvent, &one, sizeof one);
}

bool DetachedCall::ended(std::chrono::milliseconds wait)
{
    pollfd event {m_endedEvent, POLLIN, 0};
    ::poll(&event, 1, static_cast<int>(wait.count()));
    const std::lock_guard lock(m_mutex);
    return m_ended;
}

void DetachedCall::interrupt()
{
    // Until it has ended, the thread has not returned, so its handle is valid.
    const std::lock_guard lock(m_mutex);
    if (!m_ended)
        ::pthread_kill(m_thread, wakeSignal());
}
