/*
 * Drives a serial device through a nonblocking descriptor with every wait done by poll against a
 * deadline. writeAll and readByte each loop between a system call and waitFor until the call
 * succeeds or the deadline passes. System-call failures go through fail, which turns errno into a
 * DeviceError naming the device.
 */
#include "serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace telvarin::sim {

std::optional<speed_t> termiosSpeed(int baud)
{
    // A linear search over these eight pairs; any other rate gives nullopt.
    static constexpr std::array<std::pair<int, speed_t>, 8> speeds {{
        {1200, B1200},
        {2400, B2400},
        {4800, B4800},
        {9600, B9600},
        {19200, B19200},
        {38400, B38400},
        {57600, B57600},
        {115200, B115200},
    }};
    const auto found = std::ranges::find(speeds, baud, &std::pair<int, speed_t>::first);
    if (found == speeds.end())
        return std::nullopt;
    return found->second;
}

SerialPort::SerialPort(const std::string &path, speed_t speed)
    : path_(path)
    , fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
{
    if (fd_ < 0)
        fail("cannot open");
    // A throwing constructor never runs the destructor, so the descriptor is closed here before
    // rethrowing.
    try {
        configure(speed);
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

SerialPort::~SerialPort()
{
    ::close(fd_);
}

void SerialPort::configure(speed_t speed)
{
    if (::isatty(fd_) == 0)
        throw DeviceError(path_ + ": not a terminal");
    termios settings {};
    if (::tcgetattr(fd_, &settings) != 0)
        fail("cannot read the line settings");
    ::cfmakeraw(&settings);
    // Clearing CSTOPB gives one stop bit, and clearing CRTSCTS turns off hardware flow control.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem control lines, and CREAD enables the receiver.
    settings.c_cflag |= static_cast<tcflag_t>(CS8 | CLOCAL | CREAD);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With VMIN and VTIME 0 a read returns at once with what is there; all waiting is left to
    // poll.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0)
        fail("cannot set the speed");
    if (::tcsetattr(fd_, TCSANOW, &settings) != 0)
        fail("cannot apply the line settings");
    // Drops bytes queued before the port was opened, so none of them is read as a reply to the
    // first selection.
    if (::tcflush(fd_, TCIOFLUSH) != 0)
        fail("cannot discard pending data");
}

void SerialPort::writeAll(std::string_view bytes, Clock::time_point deadline)
{
    while (!bytes.empty()) {
        // A partial write removes what went out and loops; 0 or EAGAIN falls through to wait for
        // the line to drain.
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            fail("cannot write");
        if (!waitFor(POLLOUT, deadline))
            throw DeviceError(path_ + ": write timed out");
    }
}

std::optional<char> SerialPort::readByte(Clock::time_point deadline)
{
    for (;;) {
        if (!waitFor(POLLIN, deadline))
            return std::nullopt;
        char byte = 0;
        // Reads one byte per call, so each ACK or stray byte is handed over on its own.
        const ssize_t count = ::read(fd_, &byte, 1);
        if (count == 1)
            return byte;
        // A read of 0 on a terminal means end of file, taken as a hang-up.
        if (count == 0)
            throw DeviceError(path_ + ": line hung up");
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            fail("cannot read");
    }
}

bool SerialPort::waitFor(short events, Clock::time_point deadline)
{
    for (;;) {
        // Rounding up turns 0.3 ms left into a 1 ms poll rather than a 0 ms one; a deadline
        // already past is clamped to 0 below, so poll still checks once without blocking.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry {fd_, events, 0};
        const int ready = ::poll(
            &entry, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            fail("cannot wait for the line");
        // Hang-up flags are checked only when the wanted event is not ready, so bytes already
        // received can still be read.
        if ((entry.revents & events) != 0)
            return true;
        if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            throw DeviceError(path_ + ": line hung up");
        // A poll that times out with time left loops to recompute the remainder; one at zero ends
        // the wait.
        if (left.count() <= 0)
            return false;
    }
}

void SerialPort::fail(std::string_view what) const
{
    // Reads errno, so it must be called straight after the failing system call.
    throw DeviceError(path_ + ": " + std::string(what) + ": " + std::strerror(errno));
}

} // namespace telvarin::sim
