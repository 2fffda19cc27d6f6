#pragma once

#include "adapters/line/LineEnd.h"
#include "platform/LineAddress.h"

#include <memory>

// The end of a line over the network: a raw TCP connection (tcp://) or RFC 2217 (rfc2217://);
// nothing for a local device, which is not reached over the network.
std::unique_ptr<LineEnd> makeNetworkLineEnd(const LineAddress &address);
