#pragma once

// The simulated CAPI controller: accepts libcapi20's connections on
// 127.0.0.1, answers the control requests, plays a call script for every
// CONNECT_REQ and clears calls as the application asks, logging every message
// on standard output.

#include "call_table.h"
#include "capi_options.h"
#include "capi_wire.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace telvarin::sim::capi {

class SocketError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An owned file descriptor.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) noexcept
        : fd_(fd)
    {
    }
    FileDescriptor(FileDescriptor &&other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor();

    int get() const { return fd_; }

private:
    int fd_;
};

class Controller
{
public:
    // Listens on 127.0.0.1; throws SocketError.
    explicit Controller(const Options &options);

    std::uint16_t port() const { return port_; }

    // Serves until `stop` is set by a signal (delivered only while waiting,
    // when `waitMask` is in force), --exit-after-ms passes or a call dies.
    // Returns the reason: "signal", "time" or "die".
    std::string run(const volatile std::sig_atomic_t &stop, const sigset_t &waitMask);

private:
    using Clock = std::chrono::steady_clock;

    struct Connection
    {
        FileDescriptor socket;
        Bytes input;
        std::uint16_t applId = 0;
        // Written at the end of the round that made them, in one write.
        Bytes output;
        std::vector<std::string> outputLines; // one per CAPI message
        // A registration's answer held back by --register-delay-ms, and when it goes.
        Bytes heldAnswer;
        std::optional<Clock::time_point> answerAt;
    };

    // An event of a call, or of the controller (connection 0: restart, die).
    struct Scheduled
    {
        int connection = 0;
        CallEvent event;
        std::uint16_t applId = 0;
        std::uint32_t plci = 0;
    };

    // Binds and listens on 127.0.0.1 at `port`; throws SocketError.
    void listen(std::uint16_t port);
    void accept();
    // Reads what arrived; false when the connection is to be closed.
    bool receive(int id, Connection &connection);
    void onMessage(int id, Connection &connection, std::span<const std::uint8_t> message);
    void onControl(int id, Connection &connection, std::span<const std::uint8_t> message);
    void startCall(int id, const Header &request, std::span<const std::uint8_t> message);
    void onDisconnectReq(int id, const Header &request, std::uint32_t plci);
    // Releases the registration answers that are due; the earliest one still held.
    std::optional<Clock::time_point> releaseHeldAnswers(Clock::time_point now);
    // Plays the events that are due; false when the simulator is to die.
    bool fireDueEvents(Clock::time_point now);
    // An indication of a call that is still up; nothing once it has ended.
    void indicate(const Scheduled &due);
    void restart(std::chrono::milliseconds down, Clock::time_point now);
    // Queues a CAPI message, logged when it is written.
    void send(int id, const std::string &detail, std::span<const std::uint8_t> message);
    // Writes what the connection has queued; false when that failed.
    bool flush(int id, Connection &connection);
    void flushAll();
    void close(int id, std::string_view event);
    std::uint16_t nextIndicationNumber();

    const Options &options_;
    FileDescriptor listener_;
    std::uint16_t port_ = 0;
    // While the controller is away: when it listens again.
    std::optional<Clock::time_point> backAt_;
    std::map<int, Connection> connections_;
    std::multimap<Clock::time_point, Scheduled> schedule_;
    CallTable callTable_;
    int lastConnection_ = 0;
    std::uint16_t nextApplId_;
    std::size_t calls_ = 0;
    std::uint16_t indicationNumber_ = 0;
};

// One output line, flushed at once.
void report(const std::string &line);

} // namespace telvarin::sim::capi
