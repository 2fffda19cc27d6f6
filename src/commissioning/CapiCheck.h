#pragma once

#include "commissioning/CheckReport.h"

#include <chrono>

class CapiLibrary;

// Whether line 1's CAPI controller is configured, reachable and takes a registration, which is
// released again at once. The registration is line 1's own, ticked along as the running line
// ticks it: a controller that does not answer is given up after its bound of 5 ticks.
class CapiCheck
{
public:
    // The tick: how long to wait between two looks at a registration under way.
    CapiCheck(CapiLibrary &library, std::chrono::milliseconds tick);

    Finding run();

private:
    CapiLibrary &m_library;
    const std::chrono::milliseconds m_tick;
};
