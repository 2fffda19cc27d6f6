#pragma once

#include "l2/SipSettings.h"

#include <chrono>
#include <string>

// What the SIP server said to one OPTIONS request.
struct OptionsAnswer
{
    bool answered = false; // the server sent a final response
    int status = 0;
    std::string phrase;
    std::string problem; // why there is no answer
};

// One OPTIONS request to the configured SIP server, the way the calls reach it (through the
// address l2 looks up, over the server's transport, to a TLS server only when its certificate
// is trusted), with no credentials: whether the server is there and speaks SIP. Any final
// response of the server counts as an answer, a refusal (401, 403, 404, 405) as well; the
// request is given up after the limit.
OptionsAnswer askServer(const SipSettings &settings, std::chrono::milliseconds limit);
