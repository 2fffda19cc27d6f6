#pragma once

#include "adapters/line/LineEnd.h"
#include "platform/LineAddress.h"

#include <memory>

// The end of a line over the network that the address names: a raw TCP connection or Telnet
// with the COM-PORT-CONTROL option. Not yet connected: its open() starts the connection.
std::unique_ptr<LineEnd> makeNetworkLineEnd(const LineAddress &address);
