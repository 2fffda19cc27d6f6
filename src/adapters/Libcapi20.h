#pragma once

#include "adapters/CapiConnection.h"
#include "adapters/CapiRegistrationRun.h"
#include "platform/CapiLibrary.h"

#include <memory>
#include <optional>
#include <vector>

// CAPI on Debian's libcapi20. Where the controller is, is libcapi20's own configuration
// ($HOME/.capi20rc, else /etc/capi20.conf) or its local device. A put to a remote controller
// that has gone raises SIGPIPE, so the program must ignore that signal.
class Libcapi20 final : public CapiLibrary
{
public:
    // None of $HOME/.capi20rc, /etc/capi20.conf, /dev/capi20, /dev/isdn/capi20 exists.
    QStringList missingConfiguration() const override;
    // libcapi20 connects to a remote controller with a blocking connect, which waits up to two
    // minutes for an address that does not answer, and then waits for the controller's answer
    // without any limit. So the registration runs on a thread of its own and is waited for
    // briefly (300 ms); one that takes longer is pending, and a later call looks whether it has
    // ended, without waiting, and collects its result. While 8 registrations given up still run,
    // none is started (0x1108). A connection to a remote controller sends every message at once
    // and notices a peer that stopped answering within about a minute, even while nothing is
    // sent.
    unsigned capi20_register(unsigned maxLogicalConnection, unsigned maxBDataBlocks,
        unsigned maxBDataLen, unsigned &applId) override;
    // The run given up is interrupted, again at every later call until it has ended; should it
    // have registered after all, that registration is released.
    void abandonRegistration() override;
    // The calls below reach libcapi20 only while its machine-wide table still names our own
    // connection for the application id; otherwise they give 0x1101 (illegal application
    // number), which the core takes for a lost controller.
    //
    // Refuses a message whose length field does not match its size (0x1102) or that does not
    // fit libcapi20's send buffer (0x1108).
    unsigned capi20_put_message(unsigned applId, const QByteArray &message) override;
    // Asks first whether a message is waiting, because with a remote controller libcapi20
    // blocks on an empty queue. The message is copied as long as its length field says, cut at
    // 2048 bytes, the smallest receive buffer libcapi20 ever uses. A remote connection that the
    // controller closed gives 0x1109 (libcapi20 itself reports it as an empty queue).
    unsigned capi20_get_message(unsigned applId, QByteArray &message) override;
    // When the table names another descriptor by now, libcapi20's release would close that one
    // and end the other program's registration: our own connection is closed here instead,
    // and the table left alone. libcapi20's release waits for the controller's answer and for
    // the machine-wide semaphore of its table, which any local user may hold: it is waited for
    // 1 s at most, and while one still runs, a registration with the same application id is
    // not taken (the release would end it).
    unsigned capi20_release(unsigned applId) override;

private:
    // Whether libcapi20 may be called with this application id: it is our registration's, and
    // the table still names our connection.
    bool ours(unsigned applId) const;
    // Releases a registration of ours that nobody uses any more.
    void release(const CapiConnection &connection);
    // Releases what given-up runs registered after all, and interrupts those still running;
    // forgets the releases that have ended.
    void settleAbandoned();
    // A release of this application id is still under way.
    bool releasing(unsigned applId) const;

    struct Release
    {
        unsigned applId = 0;
        std::shared_ptr<DetachedCall> call;
    };

    std::optional<CapiRegistrationRun> m_registration; // under way
    std::vector<CapiRegistrationRun> m_abandoned;
    std::vector<Release> m_releases; // not ended within their wait
    std::optional<CapiConnection> m_connection; // of the current registration
};
