/*
 * Keeps, under one mutex, the bytes the reader thread put in and the selection watch that saw
 * them, until the main thread takes them. m_answeredEnd marks where an answered selection ends and
 * stops take() there; m_told counts the leading bytes the main thread was told of, which closed()
 * and held() drop.
 */
#include "adapters/line/LineInbox.h"

#include <algorithm>
#include <utility>

bool LineInbox::put(QByteArrayView bytes)
{
    const std::scoped_lock lock(m_mutex);
    const auto selection = m_watch.feed(bytes);
    if (selection) {
        // Bytes after the selection in the same read are dropped, and the selection's end is where
        // take() will stop.
        m_bytes += bytes.first(*selection);
        m_answeredEnd = m_bytes.size();
    } else {
        m_bytes += bytes;
    }
    return selection.has_value();
}

void LineInbox::announce()
{
    const std::scoped_lock lock(m_mutex);
    if (!m_notifyPending && !m_bytes.isEmpty()) {
        m_notifyPending = true;
        m_wakeup.raise();
    }
}

void LineInbox::setConnected()
{
    const std::scoped_lock lock(m_mutex);
    m_news.connected = true;
    m_wakeup.raise();
}

void LineInbox::setFailure(const QString &reason)
{
    const std::scoped_lock lock(m_mutex);
    m_news.failure = reason;
    m_wakeup.raise();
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
    // m_told is lowered with the cut, so discardTold() never removes more bytes than are left.
    m_bytes.truncate(*selection);
    m_told = std::min(m_told, m_bytes.size());
    m_answeredEnd = *selection;
    return true;
}

LineInbox::Taken LineInbox::take(qsizetype limit)
{
    const std::scoped_lock lock(m_mutex);
    // Example: 10 bytes, an answered selection ending at 6, limit 4: 4 are taken, the end moves to
    // 2 and answered stays false; the next take(0) gives 2 bytes with answered true.
    qsizetype count = m_answeredEnd.value_or(m_bytes.size());
    if (limit > 0)
        count = std::min(count, limit);
    Taken taken;
    taken.bytes = m_bytes.first(count);
    m_bytes.remove(0, count);
    m_told = std::max<qsizetype>(0, m_told - count);
    if (m_answeredEnd) {
        *m_answeredEnd -= count;
        taken.answered = *m_answeredEnd == 0;
        if (taken.answered)
            m_answeredEnd.reset();
    }
    // Bytes left behind, e.g. past the limit, need another wake-up, unless one is already pending.
    taken.notify = !m_bytes.isEmpty() && !m_notifyPending;
    if (taken.notify)
        m_notifyPending = true;
    return taken;
}

qsizetype LineInbox::notified()
{
    const std::scoped_lock lock(m_mutex);
    m_notifyPending = false;
    m_told = m_bytes.size();
    return m_told;
}

void LineInbox::closed()
{
    const std::scoped_lock lock(m_mutex);
    discardTold();
    m_news = News();
}

void LineInbox::held()
{
    const std::scoped_lock lock(m_mutex);
    discardTold();
}

void LineInbox::discardTold()
{
    // A selection answered on the line that closes belongs to it, and so does what followed
    // it: its record would have come on that line.
    if (m_answeredEnd)
        m_bytes.clear();
    else
        m_bytes.remove(0, m_told);
    m_answeredEnd.reset();
    m_told = 0;
    m_notifyPending = false;
}

LineInbox::News LineInbox::takeNews()
{
    const std::scoped_lock lock(m_mutex);
    return std::exchange(m_news, News());
}
