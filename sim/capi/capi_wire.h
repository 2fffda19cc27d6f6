#pragma once

// CAPI 2.0 messages and the framing of libcapi20's "fritzbox" remote protocol,
// as far as the controller simulator needs them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace telvarin::sim::capi {

using Bytes = std::vector<std::uint8_t>;

// Commands and subcommands of the messages the simulator knows by name.
enum Command : std::uint8_t {
    kConnect = 0x02,
    kConnectActive = 0x03,
    kDisconnect = 0x04,
    kInfo = 0x08,
    kControl = 0x20, // remote-protocol control: register, release, profile
};
enum Subcommand : std::uint8_t {
    kReq = 0x80,
    kConf = 0x81,
    kInd = 0x82,
    kResp = 0x83,
};

// Control functions of the remote protocol (the word at message bytes 11-12).
enum ControlFunction : std::uint16_t {
    kRegister = 0,
    kRelease = 1,
    kProfile = 2,
};

constexpr std::size_t kHeaderSize = 8;
// Frame: type byte, message length (16 bits), message.
constexpr std::size_t kFrameHeaderSize = 3;
constexpr std::uint8_t kFrameType = 0x80;

std::uint16_t readLe16(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint32_t readLe32(std::span<const std::uint8_t> bytes, std::size_t offset);

// The 8-byte header of a message that holds at least that many bytes.
struct Header
{
    std::uint16_t length = 0;
    std::uint16_t applId = 0;
    std::uint8_t command = 0;
    std::uint8_t subcommand = 0;
    std::uint16_t number = 0;

    static Header read(std::span<const std::uint8_t> message);
};

// Builds one message; finish() fills in the total length.
class MessageBuilder
{
public:
    MessageBuilder(
        std::uint16_t applId, std::uint8_t command, std::uint8_t subcommand, std::uint16_t number);
    MessageBuilder &u8(std::uint8_t value);
    MessageBuilder &u16(std::uint16_t value);
    MessageBuilder &u32(std::uint32_t value);
    Bytes finish();

private:
    Bytes bytes_;
};

// A message framed for the application: type, length, message.
Bytes frame(std::span<const std::uint8_t> message);

// The replies to the register and profile control requests: type, body
// length (one byte), body.
Bytes registerReply(std::uint16_t applId);
Bytes profileReply();

// "CONNECT_REQ", "DISCONNECT_IND", ..., or "MSG_cc_ss" for others.
std::string messageName(std::uint8_t command, std::uint8_t subcommand);

// Lower-case hex digits, two per byte, no separators.
std::string hex(std::span<const std::uint8_t> bytes);
// "0x" and the value as 4 or 8 hex digits.
std::string hex16(std::uint16_t value);
std::string hex32(std::uint32_t value);

} // namespace telvarin::sim::capi
