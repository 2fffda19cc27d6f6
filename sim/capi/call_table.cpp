/*
 * Keeps the simulated controller's calls in a map keyed by PLCI, hands out PLCIs with a rotating
 * number, and finds a call only on the connection that owns it.
 */
#include "call_table.h"

namespace telvarin::sim::capi {

namespace {

constexpr std::uint32_t kPlciNumbers = 255;
constexpr std::uint32_t kControllerMask = 0x7F;

} // namespace

std::uint32_t CallTable::open(std::uint32_t controller, const Call &call)
{
    std::uint32_t plci = 0;
    // With all 255 numbers live, the next one is taken over.
    for (std::uint32_t tries = 0; tries < kPlciNumbers; ++tries) {
        // Wraps 255 to 1 and never yields 0: from lastNumber_ 0 on controller 1 the first PLCI is
        // 0x101; the key holds the controller bits, so a number live on another controller does
        // not block it.
        lastNumber_ = lastNumber_ % kPlciNumbers + 1;
        plci = (controller & kControllerMask) | lastNumber_ << 8U;
        if (!calls_.contains(plci))
            break;
    }
    calls_[plci] = call;
    return plci;
}

CallTable::Call *CallTable::find(std::uint32_t plci, int connection)
{
    const auto found = calls_.find(plci);
    return found != calls_.end() && found->second.connection == connection ? &found->second
                                                                           : nullptr;
}

void CallTable::close(std::uint32_t plci)
{
    calls_.erase(plci);
}

void CallTable::closeConnection(int connection)
{
    std::erase_if(
        calls_, [connection](const auto &entry) { return entry.second.connection == connection; });
}

void CallTable::clear()
{
    calls_.clear();
    lastNumber_ = 0;
}

} // namespace telvarin::sim::capi
