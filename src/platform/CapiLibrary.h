#pragma once

#include <QByteArray>
#include <QStringList>

// The four operations of the COMMON-ISDN-API 2.0 library that line 1 uses, as the core sees
// them, and whether the library has a controller configured at all. Results are CAPI info values: 0
// for success, otherwise an error such as 0x1009 (CAPI not installed) or 0x1104 (queue is empty).
//
// The registration has no message buffer size: the Windows library took one (3072, 1024 + 1024
// per logical connection), libcapi20 sizes its receive buffers itself from the B3 block length
// (128 + that length each, at least 2048 bytes) and tells a remote controller a fixed 2048. The
// value is therefore dropped here; the remaining three parameters keep their meaning and order.
class CapiLibrary
{
public:
    virtual ~CapiLibrary() = default;

    // The library finds its controller through a configuration file or a local CAPI device.
    // When none of them exists, the places it looks at (to tell the operator), and calling it is
    // pointless; empty when one exists.
    virtual QStringList missingConfiguration() const = 0;

    // A registration that reaches its controller only after a while (an address that does not
    // answer) is not waited for: kRegistrationPending, and the same call later gives its result.
    static constexpr unsigned kRegistrationPending = 0x1007; // busy

    // Writes the new application id to applId, 0 when the registration failed or is pending.
    virtual unsigned capi20_register(unsigned maxLogicalConnection, unsigned maxBDataBlocks,
        unsigned maxBDataLen, unsigned &applId) = 0;
    // Gives up the pending registration without waiting for it: the next capi20_register starts
    // a new one. Should the one given up still succeed later, its registration is released,
    // never handed out. Nothing to do when none is pending.
    virtual void abandonRegistration() = 0;
    // Hands one complete message (its first two bytes hold its total length) to CAPI. A result
    // other than 0x1103 (queue full) or 0x1107 (busy) means the controller is no longer there
    // for this application.
    virtual unsigned capi20_put_message(unsigned applId, const QByteArray &message) = 0;
    // Never blocks: 0 and the next received message, or an error such as 0x1104 when none is
    // waiting (message is then left unchanged). Any other error means the controller is no
    // longer there for this application.
    virtual unsigned capi20_get_message(unsigned applId, QByteArray &message) = 0;
    virtual unsigned capi20_release(unsigned applId) = 0;
};
