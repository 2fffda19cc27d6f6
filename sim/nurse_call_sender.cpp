// telvarin-nurse-call-sim: sends nurse-call records over a serial device as
// the control station of an ESPA 4.4.4 exchange, for tests, demos and
// installers. See usageText for the command line and the output.

#include "espa_frame.h"
#include "sender_options.h"
#include "serial_port.h"

#include <iostream>
#include <thread>

namespace {

using namespace telvarin::sim;

enum ExitCode : int {
    kExitSent = 0,
    kExitNoAck = 1,
    kExitFailure = 2,
};

// One event line on stdout, flushed so that a reader sees it at once.
void report(std::string_view event, std::size_t record, std::string_view detail = {})
{
    std::cout << event << " record=" << record;
    if (!detail.empty())
        std::cout << ' ' << detail;
    std::cout << std::endl;
}

// Runs the exchanges of one device, one record at a time.
class Sender
{
public:
    Sender(SerialPort &port, const SenderOptions &options)
        : port_(port)
        , options_(options)
    {
    }

    // Selection, record, second ACK and EOT; false if the selection was
    // never acknowledged (then only EOT follows it).
    bool deliver(std::string_view frame, std::size_t record)
    {
        const bool selected = select(record);
        if (selected) {
            send(frame);
            report("record-sent", record, "bytes=" + std::to_string(frame.size()));
            awaitSecondAck(record);
        }
        send(std::string_view(&kEot, 1));
        report("eot-sent", record);
        return selected;
    }

private:
    bool select(std::size_t record)
    {
        for (int attempt = 1; attempt <= options_.retries + 1; ++attempt) {
            drainPending(record);
            send(selectionFrame());
            const std::string detail = "attempt=" + std::to_string(attempt);
            if (awaitAck(options_.ackTimeout, record)) {
                report("selection-ack", record, detail);
                return true;
            }
            report("no-ack", record, detail);
        }
        return false;
    }

    void awaitSecondAck(std::size_t record)
    {
        if (options_.secondAckTimeout.count() > 0)
            report(awaitAck(options_.secondAckTimeout, record) ? "second-ack" : "no-second-ack",
                record);
    }

    // Reads until ACK or time-out, reporting any other byte.
    bool awaitAck(std::chrono::milliseconds timeout, std::size_t record)
    {
        const auto deadline = Clock::now() + timeout;
        while (const auto byte = port_.readByte(deadline)) {
            if (*byte == kAck)
                return true;
            reportUnexpected(*byte, record);
        }
        return false;
    }

    // Reports and drops what came in since the last wait, such as a late
    // ACK, so that it is not taken for the answer to the next selection.
    void drainPending(std::size_t record)
    {
        while (const auto byte = port_.readByte(Clock::now()))
            reportUnexpected(*byte, record);
    }

    static void reportUnexpected(char byte, std::size_t record)
    {
        report("unexpected-byte", record, "byte=" + hexByte(byte));
    }

    // A write that cannot go out within the ACK time-out is a device error.
    void send(std::string_view bytes) { port_.writeAll(bytes, Clock::now() + options_.ackTimeout); }

    SerialPort &port_;
    const SenderOptions &options_;
};

int run(const SenderOptions &options)
{
    SerialPort port(options.device, options.speed);
    Sender sender(port, options);
    for (std::size_t i = 0; i < options.records.size(); ++i) {
        if (i > 0)
            std::this_thread::sleep_for(options.pause);
        if (!sender.deliver(options.records[i], i + 1))
            return kExitNoAck;
    }
    return kExitSent;
}

} // namespace

int main(int argc, char *argv[])
{
    constexpr std::string_view program = "telvarin-nurse-call-sim: ";
    try {
        const auto options = parseArguments(
            std::span<const char *const>(argv, static_cast<std::size_t>(argc)).subspan(1));
        if (!options) {
            std::cout << usageText;
            return kExitSent;
        }
        return run(*options);
    } catch (const UsageError &error) {
        std::cerr << program << error.what() << "\n\n" << usageText;
        return kExitFailure;
    } catch (const DeviceError &error) {
        std::cerr << program << error.what() << '\n';
        return kExitFailure;
    }
}
