#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <optional>

// The identity of a call, given at its admission and kept until it is settled: every attempt and
// every outcome names it, so that nothing but its own outcome settles it. 0 is no call.
using CallId = quint64;

// One call memory: a ring of ten slots of waiting room numbers, each with its count of
// unanswered dial attempts and its call identity, and the write position (the slot last
// written, -1 before the first store). Index 10 lies outside the ring: nothing writes it, so it
// always reads empty. A full memory takes no further call: nothing is ever overwritten.
class CallMemory : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSlots = 10;

    explicit CallMemory(QObject *parent = nullptr);

    // Stores the call in the first free slot after the write position, with its counter, and
    // moves the write position there; nothing when every slot is taken.
    std::optional<int> Ruf_speichern(const QString &room, CallId id, qint16 attempts = 0);
    // Every slot empty, every counter 0.
    void clearSlots();

    const QString &Rufspeicher(int slot) const { return m_rooms.at(index(slot)); }
    qint16 Rufwiederholung(int slot) const { return m_repeats.at(index(slot)); }
    CallId callId(int slot) const { return m_ids.at(index(slot)); }
    qint16 Rufzeiger() const { return m_writePosition; }
    void setRufzeiger(qint16 position);

    // Slots 0 to 9 that hold a call.
    int occupiedSlots() const;
    bool full() const { return occupiedSlots() == kSlots; }
    // The slot that holds the call, if this memory holds it.
    std::optional<int> slotOf(CallId id) const;

    // Frees the slot: no room, counter 0, no identity.
    void freeSlot(int slot);
    void setRufwiederholung(int slot, qint16 count);

signals:
    // A slot's room number changed (empty when the slot was freed).
    void slotChanged(int slot, const QString &room);

private:
    static std::size_t index(int slot) { return static_cast<std::size_t>(slot); }
    static bool inRing(int slot) { return slot >= 0 && slot < kSlots; }
    void fillSlot(int slot, const QString &room, qint16 attempts, CallId id);

    std::array<QString, kSlots + 1> m_rooms;
    std::array<qint16, kSlots + 1> m_repeats {};
    std::array<CallId, kSlots + 1> m_ids {};
    qint16 m_writePosition = -1;
};
