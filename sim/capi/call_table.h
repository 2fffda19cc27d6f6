#pragma once

// The calls the simulated controller holds, by PLCI. A call is live from the
// CONNECT_CONF that accepted it until the application's DISCONNECT_RESP, or
// until its connection goes away or the controller restarts.

#include "call_script.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace telvarin::sim::capi {

class CallTable
{
public:
    struct Call
    {
        int connection = 0;
        std::size_t number = 0; // the n-th CONNECT_REQ
        const CallScript *script = nullptr;
        bool hungUp = false; // the application asked to clear the call
        bool indicated = false; // its DISCONNECT_IND went out
    };

    // Adds the call under a new PLCI and returns it: the controller (bits 0-6)
    // and a number from 1 to 255 in bits 8-15, counting on past the last one
    // and skipping numbers still live.
    std::uint32_t open(std::uint32_t controller, const Call &call);
    // The live call of the PLCI on the connection, or nothing.
    Call *find(std::uint32_t plci, int connection);
    void close(std::uint32_t plci);
    // Every call of the connection ends with it.
    void closeConnection(int connection);
    // A restarted controller forgets all calls and numbers its PLCIs from 1.
    void clear();

private:
    std::map<std::uint32_t, Call> calls_;
    std::uint32_t lastNumber_ = 0;
};

} // namespace telvarin::sim::capi
