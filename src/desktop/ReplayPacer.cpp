#include "desktop/ReplayPacer.h"

#include "tools/LogReplay.h"

ReplayPacer::ReplayPacer(LogReplay &replay, std::chrono::milliseconds slice, QObject *parent)
    : QObject(parent)
    , m_replay(replay)
    , m_slice(slice)
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &ReplayPacer::runSlice);
    connect(&m_replay, &LogReplay::started, &m_timer, [this] { m_timer.start(); });
    connect(&m_replay, &LogReplay::finished, &m_timer, &QTimer::stop);
}

void ReplayPacer::runSlice()
{
    QElapsedTimer slice;
    slice.start();
    // A tick that feeds nothing (the port still sending, or the end) gives the loop back.
    while (m_replay.tick() && !slice.hasExpired(m_slice.count())) { }
}
