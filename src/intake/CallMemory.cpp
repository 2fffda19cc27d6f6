/*
 * Keeps one call memory as a ring of ten slots held in three parallel arrays. Ruf_speichern
 * searches forward from the write position for an empty room and moves the write position there.
 * Every store and every free goes through fillSlot, which emits slotChanged. A slot counts as
 * occupied only while its room text is non-empty.
 */
#include "intake/CallMemory.h"

#include <algorithm>

namespace {

qint16 nextSlot(qint16 position)
{
    // Wraps slot 9 round to 0; from the starting position -1 the first candidate is slot 0.
    return static_cast<qint16>((position + 1) % CallMemory::kSlots);
}

} // namespace

CallMemory::CallMemory(QObject *parent)
    : QObject(parent)
{
}

void CallMemory::setRufzeiger(qint16 position)
{
    // Keeps the next search start valid: -1 leads to slot 0, and 9 wraps round to 0.
    m_writePosition = std::clamp<qint16>(position, -1, kSlots - 1);
}

void CallMemory::setRufwiederholung(int slot, qint16 count)
{
    if (inRing(slot))
        m_repeats[index(slot)] = count;
}

void CallMemory::fillSlot(int slot, const QString &room, qint16 attempts, CallId id)
{
    m_rooms[index(slot)] = room;
    m_repeats[index(slot)] = attempts;
    m_ids[index(slot)] = id;
    emit slotChanged(slot, room);
}

std::optional<int> CallMemory::Ruf_speichern(const QString &room, CallId id, qint16 attempts)
{
    qint16 slot = nextSlot(m_writePosition);
    // Tries at most ten slots. With the write position at 3, it tries slots 4 to 9 and then 0 to
    // 3; on a full ring it ends back on slot 4, which is still taken.
    for (int advance = 0; advance < kSlots && !Rufspeicher(slot).isEmpty(); ++advance)
        slot = nextSlot(slot);
    if (!Rufspeicher(slot).isEmpty())
        return std::nullopt;
    m_writePosition = slot;
    fillSlot(slot, room, attempts, id);
    return slot;
}

int CallMemory::occupiedSlots() const
{
    return static_cast<int>(std::count_if(m_rooms.begin(), m_rooms.begin() + kSlots,
        [](const QString &room) { return !room.isEmpty(); }));
}

std::optional<int> CallMemory::slotOf(CallId id) const
{
    if (id == 0)
        return std::nullopt;
    for (int slot = 0; slot < kSlots; ++slot) {
        // A stale identity left in a freed slot does not match, because its room is empty.
        if (m_ids[index(slot)] == id && !Rufspeicher(slot).isEmpty())
            return slot;
    }
    return std::nullopt;
}

void CallMemory::freeSlot(int slot)
{
    if (inRing(slot))
        fillSlot(slot, QString(), 0, 0);
}

void CallMemory::clearSlots()
{
    for (int slot = 0; slot < kSlots; ++slot)
        freeSlot(slot);
}
