#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal pair held by the test: the port under test opens the slave device, the
// test plays the far end of the line on the master.
class PseudoTerminal
{
public:
    // How long the waits for the line wait at most.
    static constexpr int kWaitMs = 10000;

    PseudoTerminal()
        : m_master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        // Raw from the start, as a serial line is: nothing received is echoed, also while no
        // port holds the line open (a port leaves the settings as it found them).
        termios raw {};
        if (::tcgetattr(m_master, &raw) == 0) {
            ::cfmakeraw(&raw);
            ::tcsetattr(m_master, TCSANOW, &raw);
        }
        if (const char *name = ::ptsname(m_master))
            m_slave = QString::fromLocal8Bit(name);
        // Non-blocking, so that reading what has arrived never waits.
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~PseudoTerminal()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool isValid() const { return m_master >= 0 && !m_slave.isEmpty(); }
    QString slave() const { return m_slave; }

    // Bytes put on the line towards the port.
    bool send(const QByteArray &bytes) const
    {
        const auto size = static_cast<size_t>(bytes.size());
        return ::write(m_master, bytes.constData(), size) == bytes.size();
    }

    // Whatever the port has sent and is waiting at the far end; never waits.
    QByteArray arrived()
    {
        char chunk[4096];
        for (;;) {
            const ssize_t count = ::read(m_master, chunk, sizeof chunk);
            if (count <= 0)
                break;
            m_arrived.append(chunk, count);
        }
        return m_arrived;
    }

    // Waits, without running events, until count bytes have arrived, the port side hung up
    // with nothing more to read, or the time is up. For bytes sent while the port closes; it
    // may run on a thread of its own.
    QByteArray awaitArrived(qsizetype count)
    {
        const QDeadlineTimer deadline(kWaitMs);
        while (arrived().size() < count && !deadline.hasExpired()) {
            pollfd entry {m_master, POLLIN, 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(deadline.remainingTime()));
            if (ready > 0 && (entry.revents & POLLIN) == 0)
                break; // hung up and nothing left
        }
        return m_arrived;
    }

    // Sends XOFF and waits until the port's side has stopped its output (the master in packet
    // mode reports that); what arrives meanwhile is kept.
    bool stopPortOutput()
    {
        int packetMode = 1;
        if (::ioctl(m_master, TIOCPKT, &packetMode) != 0 || !send("\x13"))
            return false;
        bool stopped = false;
        const QDeadlineTimer deadline(kWaitMs);
        while (!stopped && !deadline.hasExpired()) {
            pollfd entry {m_master, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(deadline.remainingTime())) <= 0)
                continue;
            char packet[4096];
            const ssize_t count = ::read(m_master, packet, sizeof packet);
            if (count <= 0)
                continue;
            if (packet[0] == TIOCPKT_DATA)
                m_arrived.append(packet + 1, count - 1);
            else
                stopped = (packet[0] & TIOCPKT_STOP) != 0;
        }
        packetMode = 0;
        return ::ioctl(m_master, TIOCPKT, &packetMode) == 0 && stopped;
    }

    // The line settings of the slave device, as the port left them (on Linux the master
    // reports those of its slave).
    std::optional<termios> slaveSettings() const
    {
        termios settings {};
        if (::tcgetattr(m_master, &settings) != 0)
            return std::nullopt;
        return settings;
    }

private:
    int m_master = -1;
    QString m_slave;
    QByteArray m_arrived;
};
