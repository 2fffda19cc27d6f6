#pragma once

#include <chrono>
#include <string>

// Looks at the certificate of the TLS server at host[:port] (5061 without one) before the call:
// it must come from a CA of the CA file (empty: the system's store), be valid now and name the
// host (its DNS name or its address). sofia-sip checks the same on its own connection and sends
// nothing to a server that fails, but then only lets the INVITE time out; this says why, at
// once. Empty when the certificate is fine or the server could not be reached in time (sofia
// then finds out by itself); otherwise why it is not trusted.
std::string untrustedServer(
    const std::string &hostPort, const std::string &caFile, std::chrono::milliseconds timeout);
