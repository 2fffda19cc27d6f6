#pragma once

#include "platform/CapiLibrary.h"

#include <future>
#include <utility>

// CAPI on Debian's libcapi20. Where the controller is, is libcapi20's own configuration
// ($HOME/.capi20rc, else /etc/capi20.conf) or its local device. A put to a remote controller
// that has gone raises SIGPIPE, so the program must ignore that signal.
class Libcapi20 final : public CapiLibrary
{
public:
    // None of $HOME/.capi20rc, /etc/capi20.conf, /dev/capi20, /dev/isdn/capi20 exists.
    QStringList missingConfiguration() const override;
    // libcapi20 connects to a remote controller with a blocking connect, which waits up to two
    // minutes for an address that does not answer. So the registration runs on a thread of its
    // own and is waited for briefly (300 ms); one that takes longer is pending, and a later call
    // looks whether it has ended, without waiting, and collects its result (a registration given up
    // meanwhile ends with the process). A connection to a remote controller sends every message at
    // once and notices a peer that stopped answering within about a minute, even while nothing is
    // sent.
    unsigned capi20_register(unsigned maxLogicalConnection, unsigned maxBDataBlocks,
        unsigned maxBDataLen, unsigned &applId) override;
    // Refuses a message whose length field does not match its size (0x1102) or that does not
    // fit libcapi20's send buffer (0x1108).
    unsigned capi20_put_message(unsigned applId, const QByteArray &message) override;
    // Asks first whether a message is waiting, because with a remote controller libcapi20
    // blocks on an empty queue. The message is copied as long as its length field says, cut at
    // 2048 bytes, the smallest receive buffer libcapi20 ever uses. A remote connection that the
    // controller closed gives 0x1109 (libcapi20 itself reports it as an empty queue).
    unsigned capi20_get_message(unsigned applId, QByteArray &message) override;
    unsigned capi20_release(unsigned applId) override;

private:
    // The result and application id of the registration under way.
    std::future<std::pair<unsigned, unsigned>> m_registration;
};
