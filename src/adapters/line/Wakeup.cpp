#include "adapters/line/Wakeup.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

Wakeup::Wakeup()
    : m_descriptor(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

Wakeup::~Wakeup()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void Wakeup::raise()
{
    // The counter only grows, and a full counter is raised anyway.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_descriptor, &one, sizeof one);
}

void Wakeup::clear()
{
    // Nothing to read when it was not raised since: that is as good.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_descriptor, &count, sizeof count);
}
