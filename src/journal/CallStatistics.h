#pragma once

#include <QtGlobal>

#include <array>
#include <cstddef>

// What the gateway has done since the program started, per line (line k dials the calls of call
// memory k): calls admitted into the line's call memory, dial attempts begun, calls taken, calls
// given up after 30 attempts and fault reports placed. Each is counted where it happens; the
// counts live for the process and only ever grow.
class CallStatistics
{
public:
    enum class Event { Admitted, DialAttempt, Taken, GivenUp, FaultReport };
    static constexpr std::size_t kEvents = 5;
    static constexpr int kLines = 2;

    // Line 1 or 2; nothing is counted for any other.
    void count(int line, Event event)
    {
        if (line >= 1 && line <= kLines)
            ++m_counts[slot(line, event)];
    }
    quint64 total(int line, Event event) const
    {
        return line >= 1 && line <= kLines ? m_counts[slot(line, event)] : 0;
    }

private:
    static std::size_t slot(int line, Event event)
    {
        return static_cast<std::size_t>(line - 1) * kEvents + static_cast<std::size_t>(event);
    }

    std::array<quint64, kLines * kEvents> m_counts {};
};
