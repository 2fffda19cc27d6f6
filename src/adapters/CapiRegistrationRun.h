#pragma once

#include "adapters/CapiConnection.h"
#include "adapters/DetachedCall.h"

#include <chrono>
#include <memory>
#include <optional>

// One capi20_register as a detached call. libcapi20 connects to a remote controller and waits
// for its answer with blocking calls and no time limit, so the caller never waits for the run
// beyond a bound of its own choosing, and can interrupt it; libcapi20 then gives the
// registration up.
class CapiRegistrationRun
{
public:
    struct Outcome
    {
        unsigned result = 0; // of capi20_register
        // Set when the registration succeeded and libcapi20 named the connection it opened.
        std::optional<CapiConnection> connection;
    };

    // Starts the registration; nothing when no thread could be made.
    static std::optional<CapiRegistrationRun> start(
        unsigned maxLogicalConnection, unsigned maxBDataBlocks, unsigned maxBDataLen);

    // Its outcome, when it comes within the wait.
    std::optional<Outcome> outcome(std::chrono::milliseconds wait) const;
    void interrupt() const { m_call->interrupt(); }

private:
    CapiRegistrationRun(std::shared_ptr<DetachedCall> call, std::shared_ptr<Outcome> outcome);

    std::shared_ptr<DetachedCall> m_call;
    std::shared_ptr<Outcome> m_outcome; // written by the call before it ends
};
