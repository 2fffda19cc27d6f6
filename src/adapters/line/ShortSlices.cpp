#include "adapters/line/ShortSlices.h"

#include <cstdint>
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

} // namespace

bool askForShortSlices(std::chrono::microseconds slice)
{
    // Read first: the policy and the niceness are written back as they are.
    SchedulingAttributes attributes {};
    if (::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0)
        return false;
    attributes.flags = 0;
    attributes.runtimeNs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(slice).count());
    return ::syscall(SYS_sched_setattr, 0, &attributes, 0) == 0;
}
