/*
 * Picks the network line end for an address: a TcpEnd or an Rfc2217End built from its host and
 * port, or a null pointer for a device address.
 */
#include "adapters/line/NetworkLineEnd.h"

#include "adapters/line/Rfc2217End.h"
#include "adapters/line/TcpEnd.h"

std::unique_ptr<LineEnd> makeNetworkLineEnd(const LineAddress &address)
{
    switch (address.kind) {
    case LineAddress::Kind::Tcp: return std::make_unique<TcpEnd>(address.host, address.port);
    case LineAddress::Kind::Rfc2217:
        return std::make_unique<Rfc2217End>(address.host, address.port);
    case LineAddress::Kind::Device: break;
    }
    return nullptr;
}
