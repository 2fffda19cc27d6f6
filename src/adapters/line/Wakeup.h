#pragma once

// A wake-up handed from one thread to another through a descriptor (an eventfd), which the
// woken side watches with a QSocketNotifier. A descriptor, unlike a queued Qt event, is a
// hand-over that the thread sanitizer sees too.
class Wakeup
{
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup &) = delete;
    Wakeup &operator=(const Wakeup &) = delete;

    int descriptor() const { return m_descriptor; }
    // From any thread.
    void raise();
    // On the woken side, before it looks at what it was woken for.
    void clear();

private:
    int m_descriptor;
};
