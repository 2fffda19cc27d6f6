/*
 * Runs the simulated controller as a single-threaded ppoll loop. Each round first reopens the
 * listener after a restart, then fires the scripted events that are due and releases any held
 * register answers. It then writes each connection's queued output in one send before waiting
 * again. receive() reassembles incoming bytes into frames, and onMessage() routes them to control
 * handling or call handling. A CONNECT_REQ starts a script whose events go into the time-ordered
 * schedule_, and the call table ties PLCIs to connections. close() is the only place a connection
 * is erased, and it also removes that connection's calls and scheduled events.
 */
#include "controller.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

namespace telvarin::sim::capi {

namespace {

// The control function word sits at bytes 11-12, so a control message needs at least 13 bytes.
// receive() rejects shorter ones before onControl reads the word.
constexpr std::size_t kControlFunctionEnd = 13;
// Parameters start right after the 8-byte header.
constexpr std::size_t kParameterOffset = 8;
// onControl wraps application ids from this value back to 1, never to 0.
constexpr std::uint16_t kLastApplId = 1023;
// Sent as the DISCONNECT_CONF info when no call matches the PLCI on that connection.
constexpr std::uint16_t kIllegalPlci = 0x2002;
// Connection ids are pre-incremented from 0, so 0 is never a connection. It marks the listener in
// the poll arrays and the controller's own events in schedule_.
constexpr int kNoConnection = 0;

// errno is read when the exception is built, so this must be called right after the failing system
// call.
[[noreturn]] void fail(const std::string &what)
{
    throw SocketError(what + ": " + std::strerror(errno));
}

std::string connectionField(int id)
{
    return "conn=" + std::to_string(id);
}

// The PLCI (first parameter) of a message, 0 when it is too short.
std::uint32_t plciOf(std::span<const std::uint8_t> message)
{
    // The PLCI needs bytes 8-11, so a message needs 12 bytes to have one.
    return message.size() >= kParameterOffset + 4 ? readLe32(message, kParameterOffset) : 0;
}

} // namespace

void report(const std::string &line)
{
    // std::endl flushes, so a process reading the pipe sees each line as soon as it is reported.
    std::cout << line << std::endl;
}

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    // The self-move check keeps the descriptor from being closed and then kept.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        // Leaves `other` at -1 so its destructor does not close the descriptor now owned here.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

Controller::Controller(const Options &options)
    : options_(options)
    , nextApplId_(options.firstApplId)
{
    listen(options.port);
}

void Controller::listen(std::uint16_t port)
{
    // After a restart this replaces the listener that restart() already reset. Close-on-exec keeps
    // the socket out of child processes.
    listener_ = FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener_.get() < 0)
        fail("socket");
    const int yes = 1;
    ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The socket API takes every address family through sockaddr.
    auto *generic = reinterpret_cast<sockaddr *>(&address);
    if (::bind(listener_.get(), generic, size) != 0)
        fail("bind 127.0.0.1:" + std::to_string(port));
    if (::listen(listener_.get(), SOMAXCONN) != 0)
        fail("listen");
    // getsockname reports the port actually bound, so port 0 yields an ephemeral port. Restarts
    // then rebind to that same port.
    if (::getsockname(listener_.get(), generic, &size) != 0)
        fail("getsockname");
    port_ = ntohs(address.sin_port);
}

std::string Controller::run(const volatile std::sig_atomic_t &stop, const sigset_t &waitMask)
{
    report("listening port=" + std::to_string(port_));
    // The --exit-after-ms limit is measured from the start of run().
    const auto exitAt =
        options_.exitAfter ? std::optional(Clock::now() + *options_.exitAfter) : std::nullopt;
    std::vector<pollfd> fds;
    std::vector<int> ids;
    for (;;) {
        const auto now = Clock::now();
        if (backAt_ && now >= *backAt_) {
            backAt_.reset();
            listen(port_);
            report("listening port=" + std::to_string(port_));
        }
        // Events fire and held answers are released before flushAll(), so what they queued is
        // written in this same round, even when a Die event ends the loop.
        const bool alive = fireDueEvents(now);
        const std::optional<Clock::time_point> nextAnswer = releaseHeldAnswers(now);
        flushAll();
        if (!alive)
            return "die";
        if (exitAt && now >= *exitAt)
            return "time";

        // Wakes at the earliest of the exit time, the listener's return, a held answer and the
        // first scheduled event. With none of these, ppoll blocks until input arrives or a signal
        // comes.
        std::optional<Clock::time_point> wakeAt = exitAt;
        for (const auto &next : {backAt_, nextAnswer,
                 schedule_.empty() ? std::nullopt : std::optional(schedule_.begin()->first)}) {
            if (next)
                wakeAt = wakeAt ? std::min(*wakeAt, *next) : *next;
        }
        timespec timeout {};
        if (wakeAt) {
            // Rounding up keeps the loop from waking just before the deadline and spinning. A
            // deadline already passed gives a zero timeout.
            const auto wait = std::chrono::ceil<std::chrono::nanoseconds>(
                std::max(*wakeAt - now, Clock::duration {}));
            timeout.tv_sec = static_cast<time_t>(wait.count() / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(wait.count() % 1'000'000'000);
        }

        // The listener is polled as id 0 while there is one.
        fds.clear();
        ids.clear();
        if (listener_.get() >= 0) {
            fds.push_back(pollfd {listener_.get(), POLLIN, 0});
            ids.push_back(kNoConnection);
        }
        for (const auto &[id, connection] : connections_) {
            fds.push_back(pollfd {connection.socket.get(), POLLIN, 0});
            ids.push_back(id);
        }
        // waitMask is in force only during ppoll, so the stop signals interrupt only the wait,
        // with EINTR. If stop is set, run returns "signal"; any other EINTR just starts a new
        // round.
        if (::ppoll(fds.data(), fds.size(), wakeAt ? &timeout : nullptr, &waitMask) < 0) {
            if (errno != EINTR)
                fail("poll");
            if (stop != 0)
                return "signal";
            continue;
        }
        bool incoming = false;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (ids[i] == kNoConnection) {
                incoming = (fds[i].revents & POLLIN) != 0;
                continue;
            }
            // The connection is looked up again because it may already have gone. Any revents,
            // including POLLHUP or POLLERR, leads to a recv, whose 0 or error then closes the
            // connection.
            const auto found = connections_.find(ids[i]);
            if (fds[i].revents != 0 && found != connections_.end()
                && !receive(ids[i], found->second))
                close(ids[i], "close");
        }
        // New connections are accepted after reading the existing ones, so a new connection is
        // first polled in the next round.
        if (incoming)
            accept();
    }
}

void Controller::accept()
{
    FileDescriptor socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (socket.get() < 0)
        return; // the peer gave up before we took it
    const int id = ++lastConnection_;
    // Fields in order: socket, input, applId 0, output, outputLines, heldAnswer, answerAt.
    connections_.emplace(id, Connection {std::move(socket), {}, 0, {}, {}, {}, {}});
    report("accept " + connectionField(id));
}

bool Controller::receive(int id, Connection &connection)
{
    std::array<std::uint8_t, 4096> buffer {};
    // One recv per wakeup; 0 (peer closed) or an error makes the caller close the connection.
    const ssize_t count = ::recv(connection.socket.get(), buffer.data(), buffer.size(), 0);
    if (count <= 0)
        return false;
    connection.input.insert(connection.input.end(), buffer.begin(), buffer.begin() + count);

    // Frames: type 0x80, message length (16 bits), message.
    for (;;) {
        Bytes &input = connection.input;
        if (input.size() < kFrameHeaderSize)
            return true;
        const std::size_t length = readLe16(input, 1);
        // A wrong type byte or a length below the 8-byte header closes the whole connection, with
        // the buffered bytes logged.
        if (input[0] != kFrameType || length < kHeaderSize) {
            report("bad-frame " + connectionField(id) + " bytes=" + hex(input));
            return false;
        }
        // For example, a 14-byte message needs 17 buffered bytes before it is taken.
        if (input.size() < kFrameHeaderSize + length)
            return true;
        const Bytes message(input.begin() + kFrameHeaderSize,
            input.begin() + static_cast<std::ptrdiff_t>(kFrameHeaderSize + length));
        input.erase(
            input.begin(), input.begin() + static_cast<std::ptrdiff_t>(kFrameHeaderSize + length));
        if (Header::read(message).command == kControl && message.size() < kControlFunctionEnd) {
            report("bad-frame " + connectionField(id) + " bytes=" + hex(message));
            return false;
        }
        onMessage(id, connection, message);
    }
}

void Controller::onMessage(int id, Connection &connection, std::span<const std::uint8_t> message)
{
    const Header header = Header::read(message);
    if (header.command == kControl) {
        onControl(id, connection, message);
        return;
    }

    const std::string name = messageName(header.command, header.subcommand);
    std::string line = "recv " + name + ' ' + connectionField(id) + " applid="
                       + std::to_string(header.applId) + " msgnr=" + std::to_string(header.number);
    // The log shows the call number this CONNECT_REQ is about to get, since startCall increments
    // calls_.
    if (header.command == kConnect && header.subcommand == kReq) {
        report(line + " call=" + std::to_string(calls_ + 1) + " bytes=" + hex(message));
        startCall(id, header, message);
        return;
    }
    const std::uint32_t plci = plciOf(message);
    // The lookup uses both PLCI and connection, so a PLCI of another connection does not match.
    const CallTable::Call *call = callTable_.find(plci, id);
    line += " plci=" + hex32(plci);
    if (call != nullptr)
        line += " call=" + std::to_string(call->number);
    report(line + " bytes=" + hex(message));
    // Only DISCONNECT messages change any state; every other message is only logged.
    if (header.command != kDisconnect)
        return;
    // A DISCONNECT_RESP removes the call only after the controller has sent its DISCONNECT_IND.
    if (header.subcommand == kReq)
        onDisconnectReq(id, header, plci);
    else if (header.subcommand == kResp && call != nullptr && call->indicated)
        callTable_.close(plci);
}

void Controller::onControl(int id, Connection &connection, std::span<const std::uint8_t> message)
{
    const std::string field = connectionField(id);
    const std::string bytes = " bytes=" + hex(message);
    const std::uint16_t function = readLe16(message, kControlFunctionEnd - 2);
    Bytes reply;
    switch (function) {
    case kRegister:
        // Ids are handed out in sequence from firstApplId across all connections, wrapping from
        // 1023 to 1. Ids still held by other connections are not skipped, and registering again on
        // the same connection overwrites its id.
        connection.applId = nextApplId_;
        nextApplId_ = nextApplId_ == kLastApplId ? 1 : static_cast<std::uint16_t>(nextApplId_ + 1);
        report("register " + field + " applid=" + std::to_string(connection.applId) + bytes);
        reply = registerReply(connection.applId);
        // With a delay, the reply waits in heldAnswer until releaseHeldAnswers() appends it. A
        // second register during the delay replaces the held reply.
        if (options_.registerDelay.count() > 0) {
            connection.heldAnswer = reply;
            connection.answerAt = Clock::now() + options_.registerDelay;
            return;
        }
        break;
    // A release is only logged: no reply is sent and the connection keeps its applId.
    case kRelease:
        report("release " + field + " applid=" + std::to_string(connection.applId) + bytes);
        return;
    case kProfile: {
        // The controller number is read from bytes 14-17 when the message has them, otherwise it
        // is 0.
        const std::uint32_t controller = message.size() >= kControlFunctionEnd + 5
                                             ? readLe32(message, kControlFunctionEnd + 1)
                                             : 0;
        report("profile " + field + " controller=" + std::to_string(controller) + bytes);
        reply = profileReply();
        break;
    }
    // Unknown functions are logged and get no reply.
    default: report("control " + field + " function=" + std::to_string(function) + bytes); return;
    }
    // Control replies are appended raw, not through send(), so they add no log line and do not
    // count toward a burst.
    connection.output.insert(connection.output.end(), reply.begin(), reply.end());
}

void Controller::startCall(int id, const Header &request, std::span<const std::uint8_t> message)
{
    // Scripts are used in order, and the last one repeats for every later call. At least one
    // script must exist.
    const CallScript &script = options_.scripts[std::min(calls_, options_.scripts.size() - 1)];
    ++calls_;
    // Takes the low 7 bits of the first parameter as the controller number, or 1 when the message
    // is too short.
    const std::uint32_t controller =
        (message.size() >= kParameterOffset + 4 ? readLe32(message, kParameterOffset) : 1) & 0x7FU;
    std::uint32_t plci = 0;
    // A silent script sends no CONNECT_CONF and leaves the PLCI at 0, but its events are still
    // scheduled.
    if (!script.silent) {
        // A nonzero confInfo rejects the call: no call table entry is made and the CONF carries
        // the controller number as its PLCI. Later indications then find no call and are dropped,
        // while Drop, Restart and Die still fire.
        plci = script.confInfo == 0
                   ? callTable_.open(controller, {id, calls_, &script, false, false})
                   : controller;
        const Bytes conf = MessageBuilder(request.applId, kConnect, kConf, request.number)
                               .u32(plci)
                               .u16(script.confInfo)
                               .finish();
        send(id, "plci=" + hex32(plci) + " info=" + hex16(script.confInfo), conf);
    }
    const auto start = Clock::now();
    // Event times are relative to this request. Restart and Die go under connection 0, so closing
    // this connection does not remove them.
    for (const CallEvent &event : script.events) {
        const bool ofController =
            event.kind == CallEvent::Kind::Restart || event.kind == CallEvent::Kind::Die;
        schedule_.emplace(start + event.at,
            Scheduled {ofController ? kNoConnection : id, event, request.applId, plci});
    }
}

void Controller::onDisconnectReq(int id, const Header &request, std::uint32_t plci)
{
    CallTable::Call *call = callTable_.find(plci, id);
    const std::uint16_t info = call != nullptr ? 0 : kIllegalPlci;
    send(id, "plci=" + hex32(plci) + " info=" + hex16(info),
        MessageBuilder(request.applId, kDisconnect, kConf, request.number)
            .u32(plci)
            .u16(info)
            .finish());
    // A repeated DISCONNECT_REQ, or one after the controller has already indicated the disconnect,
    // only gets the CONF.
    if (call == nullptr || call->hungUp || call->indicated)
        return;
    // The call is cleared: what its script still had to indicate is dropped,
    // and the controller's own DISCONNECT_IND follows.
    call->hungUp = true;
    // Drop events and the controller's own events stay scheduled.
    std::erase_if(schedule_, [plci, id](const auto &entry) {
        const Scheduled &scheduled = entry.second;
        const auto kind = scheduled.event.kind;
        return scheduled.connection == id && scheduled.plci == plci
               && (kind == CallEvent::Kind::Info || kind == CallEvent::Kind::Active
                   || kind == CallEvent::Kind::Disconnect);
    });
    // The script decides the reason and the delay of the controller's DISCONNECT_IND.
    CallEvent hangUp {CallEvent::Kind::Disconnect, call->script->hangUpReason, {}, {}};
    schedule_.emplace(
        Clock::now() + call->script->hangUpDelay, Scheduled {id, hangUp, request.applId, plci});
}

std::optional<Controller::Clock::time_point> Controller::releaseHeldAnswers(Clock::time_point now)
{
    std::optional<Clock::time_point> next;
    for (auto &[id, connection] : connections_) {
        if (!connection.answerAt)
            continue;
        if (*connection.answerAt > now) {
            next = next ? std::min(*next, *connection.answerAt) : *connection.answerAt;
            continue;
        }
        // Each due answer is released once, because answerAt is cleared.
        connection.answerAt.reset();
        connection.output.insert(
            connection.output.end(), connection.heldAnswer.begin(), connection.heldAnswer.end());
        report("answer-register " + connectionField(id)
               + " applid=" + std::to_string(connection.applId));
    }
    return next;
}

bool Controller::fireDueEvents(Clock::time_point now)
{
    // Events with equal times fire in insertion order. The event is copied before it is erased,
    // because its handler may erase from schedule_ itself. Die returns at once and leaves later
    // events unfired.
    while (!schedule_.empty() && schedule_.begin()->first <= now) {
        const Scheduled due = schedule_.begin()->second;
        schedule_.erase(schedule_.begin());
        switch (due.event.kind) {
        case CallEvent::Kind::Info:
        case CallEvent::Kind::Active:
        case CallEvent::Kind::Disconnect: indicate(due); break;
        case CallEvent::Kind::Drop: close(due.connection, "drop"); break;
        case CallEvent::Kind::Restart: restart(due.event.down, now); break;
        case CallEvent::Kind::Die: return false;
        }
    }
    return true;
}

void Controller::indicate(const Scheduled &due)
{
    // Events for unknown calls, or for calls whose disconnect was already indicated, are silently
    // dropped.
    CallTable::Call *call = callTable_.find(due.plci, due.connection);
    if (call == nullptr || call->indicated)
        return;
    const CallEvent &event = due.event;
    const std::string plci = "plci=" + hex32(due.plci);
    switch (event.kind) {
    case CallEvent::Kind::Info:
        // Indication numbers come from the controller's one counter, shared by all connections.
        send(due.connection, plci + " info=" + hex16(event.value),
            MessageBuilder(due.applId, kInfo, kInd, nextIndicationNumber())
                .u32(due.plci)
                .u16(event.value)
                .u8(0)
                .finish());
        break;
    case CallEvent::Kind::Active:
        send(due.connection, plci,
            MessageBuilder(due.applId, kConnectActive, kInd, nextIndicationNumber())
                .u32(due.plci)
                .u8(0)
                .u8(0)
                .u8(0)
                .finish());
        break;
    default:
        // Set before sending, so every later event of this call is ignored. The entry stays until
        // the DISCONNECT_RESP or the connection's close.
        call->indicated = true;
        send(due.connection, plci + " reason=" + hex16(event.value),
            MessageBuilder(due.applId, kDisconnect, kInd, nextIndicationNumber())
                .u32(due.plci)
                .u16(event.value)
                .finish());
        break;
    }
}

void Controller::restart(std::chrono::milliseconds down, Clock::time_point now)
{
    report("restart port=" + std::to_string(port_) + " down_ms=" + std::to_string(down.count()));
    // Closing with "drop" flushes what each connection had queued, and removes that connection's
    // calls and events.
    while (!connections_.empty())
        close(connections_.begin()->first, "drop");
    // Closing the listener refuses new connections until backAt_, when run() listens on the same
    // port again.
    listener_ = FileDescriptor();
    callTable_.clear();
    backAt_ = now + down;
}

void Controller::send(int id, const std::string &detail, std::span<const std::uint8_t> message)
{
    const auto found = connections_.find(id);
    // Messages for a connection that is already closed are discarded.
    if (found == connections_.end())
        return;
    const Header header = Header::read(message);
    Connection &connection = found->second;
    // The log line is kept until flush() writes the message, so the log order follows the write
    // order.
    connection.outputLines.push_back(
        "send " + messageName(header.command, header.subcommand) + ' ' + connectionField(id)
        + " applid=" + std::to_string(header.applId) + " msgnr=" + std::to_string(header.number)
        + ' ' + detail + " bytes=" + hex(message));
    const Bytes bytes = frame(message);
    connection.output.insert(connection.output.end(), bytes.begin(), bytes.end());
}

bool Controller::flush(int id, Connection &connection)
{
    if (connection.output.empty())
        return true;
    // A burst line is reported when more than one logged message goes out in the same write.
    if (connection.outputLines.size() > 1)
        report("burst " + connectionField(id)
               + " messages=" + std::to_string(connection.outputLines.size()));
    for (const std::string &line : connection.outputLines)
        report(line);
    // The queue is cleared even when the write fails or is partial. A partial write counts as a
    // failure, and in close("drop") the result is ignored.
    const Bytes output = std::exchange(connection.output, {});
    connection.outputLines.clear();
    // One write for everything: the library reads frame header and message
    // as they come, however the stream is cut.
    return ::send(connection.socket.get(), output.data(), output.size(), MSG_NOSIGNAL)
           == static_cast<ssize_t>(output.size());
}

void Controller::flushAll()
{
    // Failed ids are collected first, because close() erases from connections_ and would
    // invalidate the iteration.
    std::vector<int> failed;
    for (auto &[id, connection] : connections_) {
        if (!flush(id, connection))
            failed.push_back(id);
    }
    for (const int id : failed)
        close(id, "close");
}

void Controller::close(int id, std::string_view event)
{
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    // What was queued before the controller closes goes out first.
    if (event == "drop")
        flush(id, found->second);
    connections_.erase(found);
    callTable_.closeConnection(id);
    std::erase_if(schedule_, [id](const auto &entry) { return entry.second.connection == id; });
    report(std::string(event) + ' ' + connectionField(id));
}

std::uint16_t Controller::nextIndicationNumber()
{
    // Wraps from 0xFFFF to 1, skipping 0; the first number handed out is 1.
    indicationNumber_ =
        indicationNumber_ == 0xFFFF ? 1 : static_cast<std::uint16_t>(indicationNumber_ + 1);
    return indicationNumber_;
}

} // namespace telvarin::sim::capi
