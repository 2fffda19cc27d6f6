#pragma once

// A serial device in raw mode, 8 data bits, no parity, 1 stop bit, no flow
// control, with reads and writes bounded by deadlines.

#include <termios.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace telvarin::sim {

using Clock = std::chrono::steady_clock;

// The device could not be opened, set up, read or written; what() says why.
class DeviceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The termios speed for a baud rate, if the rate is supported.
std::optional<speed_t> termiosSpeed(int baud);

class SerialPort
{
public:
    // Opens path, which must be a terminal, sets the line up and discards
    // whatever was pending on it.
    SerialPort(const std::string &path, speed_t speed);
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    // Writes all bytes; throws DeviceError if that does not finish by deadline.
    void writeAll(std::string_view bytes, Clock::time_point deadline);

    // The next byte received, or nothing if none came by deadline.
    std::optional<char> readByte(Clock::time_point deadline);

private:
    void configure(speed_t speed);
    // True when events are ready on the device, false at deadline.
    bool waitFor(short events, Clock::time_point deadline);
    [[noreturn]] void fail(std::string_view what) const;

    std::string path_;
    int fd_;
};

} // namespace telvarin::sim
