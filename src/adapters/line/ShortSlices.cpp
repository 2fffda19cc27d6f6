#include "adapters/line/ShortSlices.h"

#include <cstdint>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The kernel's struct sched_attr in its first version (its header clashes with the C
// library's sched.h).
struct SchedulingAttributes
{
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtimeNs;
    std::uint64_t deadlineNs;
    std::uint64_t periodNs;
};
static_assert(sizeof(SchedulingAttributes) == 48);

// Its flag SCHED_FLAG_RESET_ON_FORK.
constexpr std::uint64_t kResetOnFork = 0x01;

} // namespace

bool askForShortSlices(std::chrono::microseconds slice)
{
    // Read first: the policy and the niceness are written back as they are. A slice length is
    // the fair policies' alone (a deadline policy would take it as its run time).
    SchedulingAttributes attributes {};
    if (::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0)
        return false;
    if (attributes.policy != SCHED_OTHER && attributes.policy != SCHED_BATCH)
        return false;
    // Threads the calling thread starts (Qt's host-name look-ups, for one) would take its
    // slice: the kernel gives them its default slice instead when they are reset at their
    // start. That reset would also lower a raised niceness to 0, so a thread running raised
    // keeps passing on its slice with its niceness.
    const bool reset = (attributes.flags & kResetOnFork) != 0 || attributes.nice >= 0;
    attributes.flags = reset ? kResetOnFork : 0;
    attributes.runtimeNs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(slice).count());
    return ::syscall(SYS_sched_setattr, 0, &attributes, 0) == 0;
}
