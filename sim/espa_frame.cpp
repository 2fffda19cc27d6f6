/*
 * Builds ESPA 4.4.4 byte frames and turns command-line text into the bytes they carry. decodeText
 * walks the text one character or escape at a time. Each of decodeEscape and decodeCharacter
 * appends to the output and returns where the next one starts. parseDataRecords splits a list into
 * items, and parseDataRecord splits each item at '=' and decodes both parts. espaBlock wraps a
 * header and records in control bytes and ends them with the blockCheck XOR.
 */
#include "espa_frame.h"

#include <charconv>
#include <cstdio>

namespace telvarin::sim {

namespace {

// Decodes the escape starting with the backslash at pos into out; returns
// the position after it.
std::size_t decodeEscape(std::string_view text, std::size_t pos, std::string &out)
{
    // At a trailing backslash rest is empty, so neither branch matches and the final throw reports
    // it.
    const std::string_view rest = text.substr(pos + 1);
    if (rest.starts_with('\\')) {
        out += '\\';
        return pos + 2;
    }
    if (rest.starts_with('x')) {
        // substr clamps, so "\x4" at the end of the text yields one digit and fails the size check
        // below.
        const std::string_view digits = rest.substr(1, 2);
        unsigned int value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (digits.size() != 2 || error != std::errc {} || end != digits.data() + digits.size())
            throw FrameError("\\x at offset " + std::to_string(pos) + " needs two hex digits");
        out += static_cast<char>(value);
        // Skips the backslash, the 'x' and both digits; "\x3B" at offset 0 returns 4.
        return pos + 4;
    }
    throw FrameError("backslash at offset " + std::to_string(pos) + " must start \\xHH or \\\\");
}

// Decodes the UTF-8 character at pos into one Latin-1 byte in out; returns
// the position after it. Latin-1 needs one byte below 80h or the lead bytes
// C2h/C3h with one continuation byte.
std::size_t decodeCharacter(std::string_view text, std::size_t pos, std::string &out)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        out += text[pos];
        return pos + 1;
    }
    const bool twoByteLatin1 = (lead == 0xC2 || lead == 0xC3) && pos + 1 < text.size()
                               && (static_cast<unsigned char>(text[pos + 1]) & 0xC0) == 0x80;
    if (!twoByteLatin1)
        throw FrameError(
            "byte " + hexByte(text[pos]) + " at offset " + std::to_string(pos)
            + " does not start a Latin-1 character in UTF-8 (write raw bytes as \\xHH)");
    const auto continuation = static_cast<unsigned char>(text[pos + 1]);
    // The lead's low bits become the top two bits, so C3 A9 gives (03h << 6) | 29h = E9h; lead C2h
    // covers 80h..BFh and C3h covers C0h..FFh.
    out += static_cast<char>(((lead & 0x1F) << 6) | (continuation & 0x3F));
    return pos + 2;
}

// Splitting before decoding keeps an escaped "\x3D" inside the ID or value instead of splitting
// there; the value may be empty or contain further '='.
DataRecord parseDataRecord(std::string_view item)
{
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos)
        throw FrameError("data record '" + std::string(item) + "' lacks '='");
    if (equals == 0)
        throw FrameError("data record '" + std::string(item) + "' has an empty ID");
    return {decodeText(item.substr(0, equals)), decodeText(item.substr(equals + 1))};
}

} // namespace

std::string hexByte(char byte)
{
    char text[5];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned char>(byte));
    return text;
}

std::string selectionFrame()
{
    return {kEot, '1', kEnq, '2', kEnq};
}

char blockCheck(std::string_view bytes)
{
    // XOR over no bytes is 0; header "1" then STX gives 31h ^ 02h = 33h.
    unsigned char check = 0;
    for (const char byte : bytes)
        check ^= static_cast<unsigned char>(byte);
    return static_cast<char>(check);
}

std::string espaBlock(std::string_view header, const std::vector<DataRecord> &records)
{
    std::string checked(header);
    checked += kStx;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0)
            checked += kRs;
        checked += records[i].id;
        checked += kUs;
        checked += records[i].value;
    }
    checked += kEtx;
    // SOH is added only after the check is computed, so it stays outside the BCC; with no records
    // the block is SOH, header, STX, ETX, BCC.
    return kSoh + checked + blockCheck(checked);
}

std::string decodeText(std::string_view text)
{
    std::string bytes;
    for (std::size_t pos = 0; pos < text.size();)
        pos =
            text[pos] == '\\' ? decodeEscape(text, pos, bytes) : decodeCharacter(text, pos, bytes);
    return bytes;
}

std::vector<DataRecord> parseDataRecords(std::string_view list)
{
    std::vector<DataRecord> records;
    for (std::size_t start = 0;;) {
        const std::size_t end = list.find(';', start);
        // When end is npos, end - start is huge and substr clamps it to the rest of the list.
        // "1=A;2=B" gives two records, while "", "1=A;" and "1=A;;2=B" each reach an empty item
        // and throw.
        const std::string_view item = list.substr(start, end - start);
        if (item.empty())
            throw FrameError("empty data record in '" + std::string(list) + "'");
        records.push_back(parseDataRecord(item));
        if (end == std::string_view::npos)
            return records;
        start = end + 1;
    }
}

} // namespace telvarin::sim
