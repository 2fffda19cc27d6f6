/*
 * Keeps the slot list ordered so that a displacement always takes the foremost match. admit
 * appends newcomers on trial, confirm moves an answered connection to the back, and release drops
 * one. A newcomer is always appended after at most one connection has been displaced.
 */
#include "adapters/ConnectionSlots.h"

#include <algorithm>

ConnectionSlots::ConnectionSlots(int total, int perAddress)
    : m_total(total)
    , m_perAddress(perAddress)
{
}

template<typename Predicate> QObject *ConnectionSlots::displace(Predicate picks)
{
    // Connections on trial are searched first; the oldest answered one, whose answer lies furthest
    // back, gives way only when none is on trial.
    auto givesWay = std::find_if(m_slots.begin(), m_slots.end(),
        [&picks](const Slot &slot) { return !slot.confirmed && picks(slot); });
    if (givesWay == m_slots.end())
        givesWay = std::find_if(m_slots.begin(), m_slots.end(), picks);
    if (givesWay == m_slots.end())
        return nullptr;
    QObject *displaced = givesWay->connection;
    m_slots.erase(givesWay);
    return displaced;
}

QObject *ConnectionSlots::admit(QObject *connection, const QString &address)
{
    const auto fromAddress = [&address](const Slot &slot) { return slot.address == address; };
    QObject *displaced = nullptr;
    // With perAddress 2 and two slots already held by the address, one of those two gives way,
    // even while the total still has room.
    if (std::count_if(m_slots.cbegin(), m_slots.cend(), fromAddress) >= m_perAddress)
        // Displacing one of the same address frees a slot of the total as well.
        displaced = displace(fromAddress);
    else if (std::ssize(m_slots) >= m_total)
        displaced = displace([](const Slot &) { return true; });
    m_slots.push_back({connection, address, false});
    return displaced;
}

void ConnectionSlots::confirm(QObject *connection)
{
    const auto slot = std::find_if(m_slots.begin(), m_slots.end(),
        [connection](const Slot &s) { return s.connection == connection; });
    if (slot == m_slots.end())
        return;
    // Answered now: the last of all to give way.
    Slot answered = *slot;
    answered.confirmed = true;
    // Erasing and re-appending puts it behind every other answered connection, so it is the last
    // of them to give way.
    m_slots.erase(slot);
    m_slots.push_back(answered);
}

void ConnectionSlots::release(QObject *connection)
{
    std::erase_if(m_slots, [connection](const Slot &s) { return s.connection == connection; });
}
