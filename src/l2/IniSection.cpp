/*
 * Reads one section of an INI file line by line. Each line is trimmed, comments and blank lines
 * are skipped, each [header] sets whether the lines that follow belong to the section, and
 * key=value is split at the first '='. A key seen again replaces its earlier entry in whichever
 * map held it. A quoted value goes through unquote, which yields either the text or a problem.
 */
#include "l2/IniSection.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

std::string_view trimmed(std::string_view text)
{
    // Trimming '\r' lets files with CR LF line ends read like LF files.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

struct Unquoted
{
    std::string text;
    std::string problem; // empty: read
};

// The text between the quotes of "..." (the quotes included in `quoted`).
Unquoted unquote(std::string_view quoted)
{
    Unquoted result;
    std::string &text = result.text;
    // The loop starts at 1 to skip the opening quote; parse passes only values beginning with '"'.
    for (std::size_t at = 1; at < quoted.size(); ++at) {
        const char c = quoted[at];
        if (c == '"') {
            // The closing quote must end the value: "\"a\" b" is unreadable.
            if (at + 1 != quoted.size())
                result.problem = "text after the closing quote";
            return result;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        // A backslash as the last character leaves the loop and is reported as no closing quote.
        if (++at == quoted.size())
            break;
        switch (quoted[at]) {
        case '\\': text += '\\'; break;
        case '"': text += '"'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'x': {
            unsigned value = 0;
            const char *const begin = quoted.data() + at + 1;
            // At most two hex digits are read: "\x4142" takes 41 and keeps "42" as text. A single
            // digit such as "\x7" also works.
            const char *const end = quoted.data() + std::min(quoted.size(), at + 3);
            const auto [stop, error] = std::from_chars(begin, end, value, 16);
            if (error != std::errc {} || stop == begin) {
                result.problem = "\\x without hex digits";
                return result;
            }
            text += static_cast<char>(value);
            // Moves past the digits read; the loop's ++at then steps to the next character.
            at += static_cast<std::size_t>(stop - begin);
            break;
        }
        default: result.problem = std::string("unknown escape \\") + quoted[at]; return result;
        }
    }
    result.problem = "no closing quote";
    return result;
}

} // namespace

IniSection IniSection::parse(std::string_view fileText, std::string_view section)
{
    IniSection result;
    bool inSection = false;
    while (!fileText.empty()) {
        const auto end = fileText.find('\n');
        const std::string_view line = trimmed(fileText.substr(0, end));
        fileText = end == std::string_view::npos ? std::string_view {} : fileText.substr(end + 1);
        if (line.empty() || line.starts_with(';') || line.starts_with('#'))
            continue;
        if (line.starts_with('[')) {
            // "[SIP]" opens the section. Any other header closes it, including one without a
            // closing bracket. The name is not trimmed, so "[ SIP ]" does not match.
            inSection = line.ends_with(']') && line.substr(1, line.size() - 2) == section;
            continue;
        }
        const auto equals = line.find('=');
        // Key lines before any header, in other sections, or without '=' are ignored.
        if (!inSection || equals == std::string_view::npos)
            continue;
        const std::string key(trimmed(line.substr(0, equals)));
        const std::string_view value = trimmed(line.substr(equals + 1));
        // Clearing both maps means each key ends up in only one of them, from its last occurrence.
        result.values.erase(key);
        result.unreadable.erase(key);
        // An unquoted value is kept as it stands: "a;b" stays "a;b".
        if (!value.starts_with('"')) {
            result.values[key] = std::string(value);
            continue;
        }
        Unquoted unquoted = unquote(value);
        if (unquoted.problem.empty())
            result.values[key] = std::move(unquoted.text);
        else
            result.unreadable[key] = std::move(unquoted.problem);
    }
    return result;
}
