#pragma once

// Byte frames the nurse-call simulator sends as the control station of an
// ESPA 4.4.4 exchange. Frames are byte strings held in std::string.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace telvarin::sim {

inline constexpr char kSoh = '\x01';
inline constexpr char kStx = '\x02';
inline constexpr char kEtx = '\x03';
inline constexpr char kEot = '\x04';
inline constexpr char kEnq = '\x05';
inline constexpr char kAck = '\x06';
inline constexpr char kRs = '\x1e';
inline constexpr char kUs = '\x1f';

// Rejected text or data-record list; what() says what is wrong and where.
class FrameError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

struct DataRecord
{
    std::string id;
    std::string value;
};

// EOT "1" ENQ "2" ENQ: selects the receiver.
std::string selectionFrame();

// "0xHH", the way messages show a byte.
std::string hexByte(char byte);

// XOR of all bytes.
char blockCheck(std::string_view bytes);

// SOH header STX id US value [RS id US value ...] ETX BCC, where BCC is the
// block check of every byte after SOH up to and including ETX. Header and
// records are taken as they are, control bytes included.
std::string espaBlock(std::string_view header, const std::vector<DataRecord> &records);

// Turns UTF-8 text whose characters all lie in Latin-1 into Latin-1 bytes.
// "\xHH" (two hex digits) stands for the byte HH and "\\" for a backslash.
// Throws FrameError on other escapes, on invalid UTF-8 and on characters
// beyond U+00FF.
std::string decodeText(std::string_view text);

// Parses "ID=VALUE[;ID=VALUE...]": items split at ';', each at its first '=',
// then both parts go through decodeText (so "\x3B" puts a ';' into a value).
// Throws FrameError on an empty list or item, a missing '=' or an empty ID.
std::vector<DataRecord> parseDataRecords(std::string_view list);

} // namespace telvarin::sim
