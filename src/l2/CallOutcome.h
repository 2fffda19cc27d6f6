#pragma once

#include <optional>
#include <string>

// What became of one call to a handset, told event by event, and the reason text that ends
// up in disconnect.dat. An answered call is a taken call, however it ends; a call never
// answered is told by the cause of its final response (causeOfRejection: a Q.850 Reason may
// refine the status, but never makes a failure a taken call)
// or, when it rang out, by whether the handset was alerted.
class CallOutcome
{
public:
    // A provisional response: 180 and 183 mean the handset rings.
    void provisional(int status);
    // A 2xx to the INVITE.
    void answered() { m_answered = true; }
    // The final response of a call not answered, with the Q.850 cause of its Reason header.
    // Ignored after the ring time ran out: our CANCEL's 487 tells nothing new.
    void rejected(int status, std::optional<int> reasonCause = std::nullopt);
    // The request could not be sent or its transaction died without any response.
    void transportFailed();
    // The ring time ran out (or nothing answered in time): the call is cancelled.
    void ringTimedOut() { m_ringTimedOut = true; }

    bool isAnswered() const { return m_answered; }
    // The reason text of the outcome so far; a call without any news rang out.
    std::string text() const;

private:
    bool m_alerted = false;
    bool m_answered = false;
    bool m_ringTimedOut = false;
    std::optional<int> m_cause;
};
