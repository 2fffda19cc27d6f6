#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <optional>

// One call memory: a ring of ten slots of waiting room numbers, each with its count of
// unanswered dial attempts, and the write position (the slot last written, -1 before the first
// store). Index 10 lies outside the ring: nothing writes it, so it always reads empty.
class CallMemory : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSlots = 10;

    explicit CallMemory(QObject *parent = nullptr);

    // Stores the call in the first free slot after the write position; with all slots taken
    // the oldest call in ring order is overwritten. The slot's counter restarts at 0.
    void Ruf_speichern(const QString &room);
    // Every slot empty, every counter 0.
    void clearSlots();

    const QString &Rufspeicher(int slot) const { return m_rooms.at(index(slot)); }
    qint16 Rufwiederholung(int slot) const { return m_repeats.at(index(slot)); }
    qint16 Rufzeiger() const { return m_writePosition; }
    void setRufzeiger(qint16 position);

    // Slots 0 to 9 that hold a call.
    int occupiedSlots() const;
    // The oldest waiting call in ring order: the first occupied slot behind the write
    // position, else the first from slot 0 up to it; nothing when no call waits.
    std::optional<int> oldestWaiting() const;
    // The fault-report target goes into the first free slot after the write position; only a
    // full memory has a waiting call overwritten, the one in the slot after the write position
    // (or after that, when that one is being dialled). The write position moves to the slot.
    void placeFaultTarget(const QString &target, std::optional<int> dialling);

    // What the dialers and the call-memory file change in a slot of the ring (0 to 9); the
    // slot's counter and room number are set independently.
    void setRufspeicher(int slot, const QString &room);
    void setRufwiederholung(int slot, qint16 count);

signals:
    // A slot's room number changed (empty when the slot was freed).
    void slotChanged(int slot, const QString &room);

private:
    static std::size_t index(int slot) { return static_cast<std::size_t>(slot); }
    static bool inRing(int slot) { return slot >= 0 && slot < kSlots; }
    // A new call, or none: the room number, and the counter back to 0.
    void fillSlot(int slot, const QString &room);

    std::array<QString, kSlots + 1> m_rooms;
    std::array<qint16, kSlots + 1> m_repeats {};
    qint16 m_writePosition = -1;
};
