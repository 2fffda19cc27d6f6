#pragma once

#include "adapters/line/Wakeup.h"
#include "common/SelectionWatch.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <mutex>
#include <optional>

// What the reader thread hands to the main thread: the bytes received and not yet taken, with
// the selection watch that has seen them, the connection made and the reason of the line's
// failure; the main thread is woken through wakeup() for each. The watch and the bytes change
// together under one lock, so the watch always knows the receive engine's buffer followed by
// the bytes waiting: armed, it looks at those too.
class LineInbox
{
public:
    struct News
    {
        bool connected = false;
        std::optional<QString> failure;
    };
    struct Taken
    {
        QByteArray bytes;
        // They end exactly with a selection that the reader has answered.
        bool answered = false;
        // Bytes are left and the main thread is to be told again.
        bool notify = false;
    };

    // Reader thread: bytes as read from the line; true when they end with a selection, which
    // is to be answered now (what followed it in the same read is discarded). The main thread
    // is told of them by announce().
    bool put(QByteArrayView bytes);
    // Reader thread: wakes the main thread for the bytes waiting, unless it has been woken for
    // them already.
    void announce();
    void setConnected();
    void setFailure(const QString &reason);

    // Main thread: the receive engine's buffer and whether it answers a selection now; true
    // when the bytes waiting hold a selection to be answered now (they are cut after it).
    // While a selection the reader answered waits to be taken, the engine's state is about to
    // change with it: the watch stays as it is, and the engine arms it again after taking it.
    bool arm(QByteArrayView buffered, bool answering);
    // At most limit bytes (0: all), never past an answered selection.
    Taken take(qsizetype limit);
    // The notification of bytes waiting has been handled: their number.
    qsizetype notified();
    // The line has closed: the bytes the main thread was told of are gone, as a closed port
    // loses what it had buffered; those that came after it was last told of any (a reply to
    // the last output, read while the port was closing) wait for the next opening, unless
    // they hold a selection answered and not yet taken: that exchange is gone with its line,
    // and all bytes with it. The old line's news is gone. The watch stays as it is: the next
    // opening arms it again.
    void closed();
    // The port has closed but its line goes on, for an opening that follows at once: the
    // bytes are dealt with as by closed(), the line's news stays.
    void held();
    // The main thread has woken: clears the wake-up, before it looks at what it was woken for.
    void woken() { m_wakeup.clear(); }
    // The connection and the failure not yet told of.
    News takeNews();
    // Raised when there is news or bytes to tell of; watched by the main thread.
    const Wakeup &wakeup() const { return m_wakeup; }

private:
    // What closed() and held() do to the bytes, with the lock taken.
    void discardTold();

    mutable std::mutex m_mutex;
    QByteArray m_bytes;
    // Where the answered selection ends in m_bytes.
    std::optional<qsizetype> m_answeredEnd;
    SelectionWatch m_watch;
    bool m_notifyPending = false;
    // How many of the first bytes the main thread was told of.
    qsizetype m_told = 0;
    News m_news;
    Wakeup m_wakeup;
};
