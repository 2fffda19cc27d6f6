#pragma once

#include <QString>

#include <vector>

class QObject;

// Which connections of the status page keep a slot: at most `perAddress` from one peer address
// and `total` in all. A connection is on trial until it has sent a request that the page
// answered (right token, right host); a newcomer beyond a limit takes the place of the oldest
// connection on trial within that limit, or, where there is none, of the one whose last answer
// lies furthest back. So clients that open connections and send nothing, or never the token,
// cannot keep anybody else out, and neither can clients that hold every slot with requests that
// are answered: a newcomer always gets a slot.
class ConnectionSlots
{
public:
    ConnectionSlots(int total, int perAddress);

    // A new connection from the address; the connection it displaced, to be closed, if any.
    QObject *admit(QObject *connection, const QString &address);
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
    // Takes the connection that gives way among those the predicate picks out of its slot.
    template<typename Predicate> QObject *displace(Predicate picks);

    const int m_total;
    const int m_perAddress;
    // Those on trial in the order they came, those answered in the order of their last answer;
    // the first of either kind gives way first.
    std::vector<Slot> m_slots;
};
