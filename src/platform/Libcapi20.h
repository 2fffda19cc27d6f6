#pragma once

#include "platform/CapiLibrary.h"

// CAPI on Debian's libcapi20. Where the controller is, is libcapi20's own configuration
// ($HOME/.capi20rc, else /etc/capi20.conf). A put to a remote controller that has gone raises
// SIGPIPE, so the program must ignore that signal.
class Libcapi20 final : public CapiLibrary
{
public:
    unsigned capi20_register(unsigned maxLogicalConnection, unsigned maxBDataBlocks,
        unsigned maxBDataLen, unsigned &applId) override;
    // Refuses a message whose length field does not match its size (0x1102) or that does not
    // fit libcapi20's send buffer (0x1108).
    unsigned capi20_put_message(unsigned applId, const QByteArray &message) override;
    // Asks first whether a message is waiting, because with a remote controller libcapi20
    // blocks on an empty queue. The message is copied as long as its length field says, cut at
    // 2048 bytes, the smallest receive buffer libcapi20 ever uses.
    unsigned capi20_get_message(unsigned applId, QByteArray &message) override;
    unsigned capi20_release(unsigned applId) override;
};
