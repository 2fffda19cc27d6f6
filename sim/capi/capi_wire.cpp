/*
 * Encodes and decodes the little-endian CAPI messages that the simulator exchanges with libcapi20,
 * and wraps them in the remote protocol's frames. MessageBuilder writes the 8-byte header with a
 * zero length, appends the parameters, and finish() patches in the real length. frame() then
 * prefixes the frame type and a 16-bit message length for the stream. The register and profile
 * replies are built whole here, with a one-byte body length in place of a frame's. The text
 * helpers produce the hex and message names used in the controller's log lines.
 */
#include "capi_wire.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace telvarin::sim::capi {

namespace {

// The register reply body: ApplID at offset 2, result word at offset 16.
constexpr std::size_t kRegisterBodySize = 18;
// The profile reply body: the 64-byte CAPI profile from offset 18.
constexpr std::size_t kProfileOffset = 18;
// profileReply() therefore allocates 2 + 18 + 64 = 84 bytes, and its body length of 82 fits in the
// single length byte.
constexpr std::size_t kProfileSize = 64;

// Writes the low byte first, so 0x1234 at offset 0 becomes 34 12. The caller must already have
// sized `bytes` to hold offset + 2; nothing here checks this.
void putLe16(Bytes &bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFFU);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8U);
}

// Splits the value into two 16-bit halves, low half first, so 0x00000003 becomes 03 00 00 00.
void putLe32(Bytes &bytes, std::size_t offset, std::uint32_t value)
{
    putLe16(bytes, offset, static_cast<std::uint16_t>(value & 0xFFFFU));
    putLe16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16U));
}

} // namespace

// Precondition: offset + 1 is below bytes.size(), because span indexing does not check bounds. The
// high byte is promoted to int before the shift, so no bits are lost.
std::uint16_t readLe16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8U));
}

std::uint32_t readLe32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return readLe16(bytes, offset)
           | (static_cast<std::uint32_t>(readLe16(bytes, offset + 2)) << 16U);
}

// Reads fixed offsets 0 to 7, so the message must hold at least kHeaderSize bytes. The
// controller's receive() rejects shorter frames before this is called.
Header Header::read(std::span<const std::uint8_t> message)
{
    return {
        readLe16(message, 0), readLe16(message, 2), message[4], message[5], readLe16(message, 6)};
}

MessageBuilder::MessageBuilder(
    std::uint16_t applId, std::uint8_t command, std::uint8_t subcommand, std::uint16_t number)
{
    // The length is written as 0 here, and finish() overwrites it once every parameter has been
    // appended.
    u16(0).u16(applId).u8(command).u8(subcommand).u16(number);
}

MessageBuilder &MessageBuilder::u8(std::uint8_t value)
{
    bytes_.push_back(value);
    return *this;
}

MessageBuilder &MessageBuilder::u16(std::uint16_t value)
{
    // Grows the buffer first and then writes into its last two bytes.
    bytes_.resize(bytes_.size() + 2);
    putLe16(bytes_, bytes_.size() - 2, value);
    return *this;
}

MessageBuilder &MessageBuilder::u32(std::uint32_t value)
{
    bytes_.resize(bytes_.size() + 4);
    putLe32(bytes_, bytes_.size() - 4, value);
    return *this;
}

Bytes MessageBuilder::finish()
{
    // The length covers the whole message, header included: a header plus u32 and u16 gives 14.
    // Values above 65535 are truncated. The buffer is moved out, so nothing is left in the builder
    // afterwards.
    putLe16(bytes_, 0, static_cast<std::uint16_t>(bytes_.size()));
    return std::move(bytes_);
}

Bytes frame(std::span<const std::uint8_t> message)
{
    // The frame's length field counts only the message, not the 3 frame header bytes, so a 14-byte
    // message gives a 17-byte frame.
    Bytes bytes(kFrameHeaderSize + message.size());
    bytes[0] = kFrameType;
    putLe16(bytes, 1, static_cast<std::uint16_t>(message.size()));
    std::copy(message.begin(), message.end(), bytes.begin() + kFrameHeaderSize);
    return bytes;
}

Bytes registerReply(std::uint16_t applId)
{
    // ApplID at body offset 2 lands at byte 4. The rest of the body, including the result word at
    // offset 16, stays zero from the vector's value-initialisation.
    Bytes bytes(2 + kRegisterBodySize);
    bytes[0] = kFrameType;
    bytes[1] = kRegisterBodySize;
    putLe16(bytes, 2 + 2, applId);
    return bytes;
}

Bytes profileReply()
{
    // The profile begins at byte 20 (2 + 18). Every field not written below stays zero.
    Bytes bytes(2 + kProfileOffset + kProfileSize);
    bytes[0] = kFrameType;
    bytes[1] = kProfileOffset + kProfileSize;
    const std::size_t profile = 2 + kProfileOffset;
    putLe16(bytes, profile, 1); // controllers
    putLe16(bytes, profile + 2, 2); // B channels
    putLe32(bytes, profile + 4, 0x00000001); // global options: internal controller
    putLe32(bytes, profile + 8, 0x00000003); // B1: 64 kbit/s HDLC and transparent
    putLe32(bytes, profile + 12, 0x00000003); // B2: X.75 SLP and transparent
    putLe32(bytes, profile + 16, 0x00000001); // B3: transparent
    return bytes;
}

std::string messageName(std::uint8_t command, std::uint8_t subcommand)
{
    std::string name;
    switch (command) {
    case kConnect: name = "CONNECT"; break;
    case kConnectActive: name = "CONNECT_ACTIVE"; break;
    case kDisconnect: name = "DISCONNECT"; break;
    case kInfo: name = "INFO"; break;
    default: break;
    }
    const char *suffix = nullptr;
    switch (subcommand) {
    case kReq: suffix = "_REQ"; break;
    case kConf: suffix = "_CONF"; break;
    case kInd: suffix = "_IND"; break;
    case kResp: suffix = "_RESP"; break;
    default: break;
    }
    // An unnamed command or an unnamed subcommand falls back to both raw bytes. For example,
    // kControl with kReq gives "MSG_20_80", because kControl has no name here.
    if (name.empty() || suffix == nullptr)
        return "MSG_" + hex(std::array {command}) + '_' + hex(std::array {subcommand});
    return name + suffix;
}

std::string hex(std::span<const std::uint8_t> bytes)
{
    // The high nibble comes first, so byte 0xA5 gives "a5".
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4U];
        text += digits[byte & 0x0FU];
    }
    return text;
}

std::string hex16(std::uint16_t value)
{
    // "0x", 4 digits and the terminating NUL take 7 of the 8 chars.
    std::array<char, 8> text {};
    std::snprintf(text.data(), text.size(), "0x%04x", static_cast<unsigned>(value));
    return text.data();
}

std::string hex32(std::uint32_t value)
{
    // "0x", 8 digits and the NUL take 11 of the 12 chars.
    std::array<char, 12> text {};
    std::snprintf(text.data(), text.size(), "0x%08x", static_cast<unsigned>(value));
    return text.data();
}

} // namespace telvarin::sim::capi
