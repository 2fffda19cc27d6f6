#include "adapters/ConnectionSlots.h"

#include <algorithm>

ConnectionSlots::ConnectionSlots(int total, int perAddress)
    : m_total(total)
    , m_perAddress(perAddress)
{
}

template<typename Predicate> QObject *ConnectionSlots::displaceOldest(Predicate picks)
{
    const auto oldest = std::find_if(m_slots.begin(), m_slots.end(),
        [&picks](const Slot &slot) { return !slot.confirmed && picks(slot); });
    if (oldest == m_slots.end())
        return nullptr;
    QObject *displaced = oldest->connection;
    m_slots.erase(oldest);
    return displaced;
}

ConnectionSlots::Admission ConnectionSlots::admit(QObject *connection, const QString &address)
{
    const auto fromAddress = [&address](const Slot &slot) { return slot.address == address; };
    Admission admission;
    if (std::count_if(m_slots.cbegin(), m_slots.cend(), fromAddress) >= m_perAddress) {
        // Displacing one of the same address frees a slot of the total as well.
        admission.displaced = displaceOldest(fromAddress);
        if (!admission.displaced)
            return {};
    } else if (std::ssize(m_slots) >= m_total) {
        admission.displaced = displaceOldest([](const Slot &) { return true; });
        if (!admission.displaced)
            return {};
    }
    m_slots.push_back({connection, address, false});
    admission.admitted = true;
    return admission;
}

void ConnectionSlots::confirm(QObject *connection)
{
    const auto slot = std::find_if(m_slots.begin(), m_slots.end(),
        [connection](const Slot &s) { return s.connection == connection; });
    if (slot != m_slots.end())
        slot->confirmed = true;
}

void ConnectionSlots::release(QObject *connection)
{
    std::erase_if(m_slots, [connection](const Slot &s) { return s.connection == connection; });
}
