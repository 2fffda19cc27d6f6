#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <optional>

// The selection sequence of the nurse-call line, watched where the bytes are read: "1", any
// character, "2", with at least four characters received since the receive buffer was last
// emptied. The receive engine tells the watch how its buffer ends and whether it answers a
// selection now (only while it waits for one); the watch then finds the next selection in the
// bytes that follow, and stops answering until it is told again.
class SelectionWatch
{
public:
    // Whether the characters received end in the selection sequence.
    static bool endsWithSelection(QStringView received);

    // The receive engine's buffer (its last characters are enough) and whether a selection is
    // answered now.
    void arm(QByteArrayView buffered, bool answering);
    bool answering() const { return m_answering; }

    // Bytes as they arrive, after those already seen: while answering, the length of the part
    // that ends with a selection, which is then answered (the engine's buffer is empty after
    // it, and no further selection is answered until the watch is armed again); nothing when
    // the bytes hold none.
    std::optional<qsizetype> feed(QByteArrayView bytes);

private:
    // The buffer's last characters: as many as decide a selection.
    QByteArray m_tail;
    bool m_answering = false;
};
