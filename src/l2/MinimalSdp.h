#pragma once

#include <string>
#include <string_view>

// The session descriptions of a call that only rings: one audio stream, PCMA (or whatever
// the far end offers instead), that we say we send and never do. No RTP port is opened; the
// stream names the discard port 9.

// Our offer, for a far end that wants one in the INVITE.
std::string sdpOffer(std::string_view address);
// Our answer to the far end's offer: its first audio stream with PCMA if offered (else PCMU,
// else its first format), sendonly (inactive where the far end only sends or sends nothing),
// every other stream refused.
std::string sdpAnswer(std::string_view offer, std::string_view address);
