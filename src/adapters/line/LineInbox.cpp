#include "adapters/line/LineInbox.h"

#include <algorithm>

LineInbox::Arrival LineInbox::put(QByteArrayView bytes)
{
    const std::scoped_lock lock(m_mutex);
    Arrival arrival;
    if (const auto selection = m_watch.feed(bytes)) {
        m_bytes += bytes.first(*selection);
        m_answeredEnd = m_bytes.size();
        arrival.answer = true;
    } else {
        m_bytes += bytes;
    }
    arrival.notify = !m_notifyPending;
    m_notifyPending = true;
    return arrival;
}

void LineInbox::setFailure(const QString &reason)
{
    const std::scoped_lock lock(m_mutex);
    m_failure = reason;
}

bool LineInbox::arm(QByteArrayView buffered, bool answering)
{
    const std::scoped_lock lock(m_mutex);
    if (m_answeredEnd)
        return false;
    m_watch.arm(buffered, answering);
    const auto selection = m_watch.feed(m_bytes);
    if (!selection)
        return false;
    m_bytes.truncate(*selection);
    m_answeredEnd = *selection;
    return true;
}

LineInbox::Taken LineInbox::take(qsizetype limit)
{
    const std::scoped_lock lock(m_mutex);
    qsizetype count = m_answeredEnd.value_or(m_bytes.size());
    if (limit > 0)
        count = std::min(count, limit);
    Taken taken;
    taken.bytes = m_bytes.first(count);
    m_bytes.remove(0, count);
    if (m_answeredEnd) {
        *m_answeredEnd -= count;
        taken.answered = *m_answeredEnd == 0;
        if (taken.answered)
            m_answeredEnd.reset();
    }
    taken.notify = !m_bytes.isEmpty() && !m_notifyPending;
    if (taken.notify)
        m_notifyPending = true;
    return taken;
}

qsizetype LineInbox::notified()
{
    const std::scoped_lock lock(m_mutex);
    m_notifyPending = false;
    return m_bytes.size();
}

std::optional<QString> LineInbox::failure() const
{
    const std::scoped_lock lock(m_mutex);
    return m_failure;
}
