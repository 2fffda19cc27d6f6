/*
 * Keeps the last four received bytes across feed() calls, so a selection split over several reads
 * is still found; arm() seeds these bytes from the engine's buffer.
 */
#include "common/SelectionWatch.h"

#include <QString>

namespace {

constexpr qsizetype kShortestSelection = 4;

} // namespace

bool SelectionWatch::endsWithSelection(QStringView received)
{
    const qsizetype n = received.size();
    return n >= kShortestSelection && received.at(n - 1) == u'2' && received.at(n - 3) == u'1';
}

void SelectionWatch::arm(QByteArrayView buffered, bool answering)
{
    m_tail = buffered.last(std::min(buffered.size(), kShortestSelection)).toByteArray();
    m_answering = answering;
}

std::optional<qsizetype> SelectionWatch::feed(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (m_tail.size() == kShortestSelection)
            m_tail.remove(0, 1);
        m_tail.append(bytes.at(i));
        if (m_answering && endsWithSelection(QString::fromLatin1(m_tail))) {
            // Clearing means a further selection needs four new bytes.
            m_tail.clear();
            m_answering = false;
            return i + 1;
        }
    }
    return std::nullopt;
}
