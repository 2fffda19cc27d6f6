#pragma once

#include "common/SelectionWatch.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <mutex>
#include <optional>

// What the reader thread hands to the main thread: the bytes received and not yet taken, with
// the selection watch that has seen them, and the reason of the line's failure. The watch and
// the bytes change together under one lock, so the watch always knows the receive engine's
// buffer followed by the bytes waiting: armed, it looks at those too.
class LineInbox
{
public:
    struct Arrival
    {
        // The bytes ended with a selection, which is to be answered now; what followed it in
        // the same read was discarded.
        bool answer = false;
        // The main thread is to be told (no notification of it is pending yet).
        bool notify = false;
    };
    struct Taken
    {
        QByteArray bytes;
        // They end exactly with a selection that the reader has answered.
        bool answered = false;
        // Bytes are left and the main thread is to be told again.
        bool notify = false;
    };

    // Reader thread: bytes as read from the line.
    Arrival put(QByteArrayView bytes);
    void setFailure(const QString &reason);

    // Main thread: the receive engine's buffer and whether it answers a selection now; true
    // when the bytes waiting hold a selection to be answered now (they are cut after it).
    // While a selection the reader answered waits to be taken, the engine's state is about to
    // change with it: the watch stays as it is, and the engine arms it again after taking it.
    bool arm(QByteArrayView buffered, bool answering);
    // At most limit bytes (0: all), never past an answered selection.
    Taken take(qsizetype limit);
    // The notification has been handled: the number of bytes waiting.
    qsizetype notified();
    std::optional<QString> failure() const;

private:
    mutable std::mutex m_mutex;
    QByteArray m_bytes;
    // Where the answered selection ends in m_bytes.
    std::optional<qsizetype> m_answeredEnd;
    SelectionWatch m_watch;
    bool m_notifyPending = false;
    std::optional<QString> m_failure;
};
