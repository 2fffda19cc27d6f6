#include "intake/CallMemory.h"

#include <algorithm>

namespace {

qint16 nextSlot(qint16 position)
{
    return static_cast<qint16>((position + 1) % CallMemory::kSlots);
}

} // namespace

CallMemory::CallMemory(QObject *parent)
    : QObject(parent)
{
}

void CallMemory::setRufzeiger(qint16 position)
{
    m_writePosition = std::clamp<qint16>(position, -1, kSlots - 1);
}

void CallMemory::setRufspeicher(int slot, const QString &room)
{
    if (!inRing(slot))
        return;
    m_rooms[index(slot)] = room;
    emit slotChanged(slot, room);
}

void CallMemory::setRufwiederholung(int slot, qint16 count)
{
    if (inRing(slot))
        m_repeats[index(slot)] = count;
}

void CallMemory::fillSlot(int slot, const QString &room)
{
    setRufspeicher(slot, room);
    setRufwiederholung(slot, 0);
}

void CallMemory::Ruf_speichern(const QString &room)
{
    m_writePosition = nextSlot(m_writePosition);
    for (int advance = 0; advance < kSlots && !Rufspeicher(m_writePosition).isEmpty(); ++advance)
        m_writePosition = nextSlot(m_writePosition);
    fillSlot(m_writePosition, room);
}

int CallMemory::occupiedSlots() const
{
    return static_cast<int>(std::count_if(m_rooms.begin(), m_rooms.begin() + kSlots,
        [](const QString &room) { return !room.isEmpty(); }));
}

std::optional<int> CallMemory::oldestWaiting() const
{
    // Behind the write position up to slot 9 first, then from slot 0 up to it.
    for (int step = 1; step <= kSlots; ++step) {
        const int slot = (m_writePosition + step) % kSlots;
        if (!Rufspeicher(slot).isEmpty())
            return slot;
    }
    return std::nullopt;
}

void CallMemory::placeFaultTarget(const QString &target, std::optional<int> dialling)
{
    qint16 slot = nextSlot(m_writePosition);
    for (int step = 0; step < kSlots && !Rufspeicher(slot).isEmpty(); ++step)
        slot = nextSlot(slot);
    if (!Rufspeicher(slot).isEmpty() && slot == dialling)
        slot = nextSlot(slot);
    m_writePosition = slot;
    setRufspeicher(slot, target);
}

void CallMemory::clearSlots()
{
    for (int slot = 0; slot < kSlots; ++slot)
        fillSlot(slot, QString());
}
