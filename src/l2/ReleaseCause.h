#pragma once

#include <optional>
#include <string>
#include <string_view>

// How a SIP call's end reads as a reason text of the CAPI table: every SIP outcome is first
// turned into a Q.850 cause, and a cause into the text of the reason value 0x3480 + cause.

// The text of a Q.850 cause (0 to 127). A cause the table holds no text for reads as the
// unspecified cause of its class (31, 47, 63, 79, 95, 111 or 127), as an exchange treats a
// cause it does not know.
std::string causeText(int cause);

// The Q.850 cause of a final SIP response status (300 to 699) after RFC 3398: 486 is 17 (user
// busy), 404 is 1, 503 is 41, ...; 127 (interworking) for a status without an entry.
int causeOfStatus(int status);

// The Q.850 cause of a final response that did not answer the call: the cause of its Reason
// header where it carries one (a server may say more than its status), else the cause of its
// status. Only a 2xx answers a call: cause 16 (normal call clearing) in the Reason of a
// failure, as servers put it on rejects and on their own no-answer timers, is not taken and
// the status tells.
int causeOfRejection(int status, std::optional<int> reasonCause);

// The Q.850 cause of a Reason header, given its protocol and its cause parameter (as in
// `Q.850;cause=17;text="User busy"`); nothing when it names another protocol or carries no
// cause from 0 to 127.
std::optional<int> q850Cause(std::string_view protocol, std::string_view cause);
