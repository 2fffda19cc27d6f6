/*
 * Folds the SIP events of one call into one reason text. The first cause recorded wins, and no
 * cause is taken once the call was answered or the ring time ran out. text() prefers an answer,
 * then a recorded cause, then the alerted flag.
 */
#include "l2/CallOutcome.h"

#include "l2/ReleaseCause.h"

namespace {

constexpr int kNormalCallClearing = 16;
constexpr int kNoUserResponding = 18;
constexpr int kNoAnswer = 19; // the handset was alerted
constexpr int kTemporaryFailure = 41;

} // namespace

void CallOutcome::provisional(int status)
{
    if (status == 180 || status == 183)
        m_alerted = true;
}

void CallOutcome::rejected(int status, std::optional<int> reasonCause)
{
    if (m_ringTimedOut || m_answered || m_cause)
        return;
    m_cause = causeOfRejection(status, reasonCause);
}

void CallOutcome::transportFailed()
{
    if (!m_ringTimedOut && !m_answered && !m_cause)
        m_cause = kTemporaryFailure;
}

std::string CallOutcome::text() const
{
    if (m_answered)
        return causeText(kNormalCallClearing);
    if (m_cause)
        return causeText(*m_cause);
    // A call that got no final response gives cause 19 if a 180 or 183 was seen, and 18 otherwise.
    return causeText(m_alerted ? kNoAnswer : kNoUserResponding);
}
