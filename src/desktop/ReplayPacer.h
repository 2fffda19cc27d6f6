#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>

class LogReplay;

// Drives the log transfer from the event loop: whenever the loop is free it feeds blocks for
// one time slice, so the window is repainted and answers between slices while the transfer
// gets most of the time.
class ReplayPacer : public QObject
{
    Q_OBJECT
public:
    explicit ReplayPacer(
        LogReplay &replay, std::chrono::milliseconds slice = kSlice, QObject *parent = nullptr);

    static constexpr std::chrono::milliseconds kSlice {20};

private:
    void runSlice();

    LogReplay &m_replay;
    const std::chrono::milliseconds m_slice;
    QTimer m_timer;
};
