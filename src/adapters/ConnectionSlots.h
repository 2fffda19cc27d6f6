#pragma once

#include <QString>

#include <vector>

class QObject;

// Which connections of the status page keep a slot: at most `perAddress` from one peer address
// and `total` in all. A connection is on trial until it has sent a request that the page
// answered (right token, right host); a newcomer beyond a limit takes the place of the oldest
// connection on trial within that limit, and is refused when there is none. So clients that
// open connections and send nothing, or never the token, cannot keep anybody else out.
class ConnectionSlots
{
public:
    ConnectionSlots(int total, int perAddress);

    struct Admission
    {
        bool admitted = false;
        QObject *displaced = nullptr; // the connection on trial it displaced, to be closed
    };
    // A new connection from the address.
    Admission admit(QObject *connection, const QString &address);
    // The connection sent a request that was answered: it keeps its slot.
    void confirm(QObject *connection);
    // The connection is gone; one that holds no slot (any more) is ignored.
    void release(QObject *connection);

private:
    struct Slot
    {
        QObject *connection;
        QString address;
        bool confirmed;
    };
    // Takes the oldest connection on trial that the predicate picks out of its slot.
    template<typename Predicate> QObject *displaceOldest(Predicate picks);

    const int m_total;
    const int m_perAddress;
    std::vector<Slot> m_slots; // oldest first
};
