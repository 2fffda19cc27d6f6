// l2: stand-in for the external line-2 dialler, for tests, demos and
// installers. Telvarin starts it in its program directory with the arguments
// -<MSN2> -<dial prefix><room> -45 [-id<call identity>]; it rings nothing, but
// behaves as the dialler does towards the program:
//
// 1. It appends its arguments, separated by single spaces, as one line to
//    l2_calls.log in its working directory (control characters as \xHH).
// 2. After a delay it writes disconnect.dat there: the end reason in double
//    quotes, then CR LF, e.g. "Normal call clearing". The file appears at
//    once (written under another name, then renamed), so a reader never
//    sees it half written. With an -id<N> argument (N in decimal digits) as
//    the fourth, the identity N and CR LF follow as the second line.
//
// The delay and the reason come from l2_sim.conf in the working directory,
// lines KEY=VALUE (blank lines and lines starting with # skipped), and from
// the environment, which wins over the file:
//   delay_ms  / TELVARIN_L2_DELAY_MS   milliseconds, default 1000
//   reason    / TELVARIN_L2_REASON     reason text, default Normal call clearing;
//                                      "none" writes no disconnect.dat
// Either may hold several values separated by '|': the n-th call (the n-th
// line of l2_calls.log) takes the n-th value, the last one repeats. E.g.
// reason=User busy|Normal call clearing: not taken once, then taken.
//
// Exit status: 0 done, 2 unreadable configuration (message on standard error;
// the call is logged, no disconnect.dat is written).

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr const char *kCallLog = "l2_calls.log";
constexpr const char *kConfigFile = "l2_sim.conf";
constexpr const char *kMarkerFile = "disconnect.dat";
constexpr const char *kMarkerTemporary = "disconnect.dat.tmp";
constexpr long kMaxDelayMs = 86'400'000;

struct Settings
{
    std::string delays = "1000";
    std::string reasons = "Normal call clearing";
};

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

Settings readSettings()
{
    Settings settings;
    std::ifstream file(kConfigFile);
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        const std::string_view text = trimmed(line);
        if (text.empty() || text.starts_with('#'))
            continue;
        const auto equals = text.find('=');
        const std::string_view key = trimmed(text.substr(0, equals));
        const std::string value(equals == std::string_view::npos
                                    ? std::string_view {}
                                    : trimmed(text.substr(equals + 1)));
        if (equals != std::string_view::npos && key == "delay_ms")
            settings.delays = value;
        else if (equals != std::string_view::npos && key == "reason")
            settings.reasons = value;
        else
            throw std::invalid_argument(std::string(kConfigFile) + ':' + std::to_string(number)
                                        + ": expected delay_ms=... or reason=...");
    }
    if (const char *delays = std::getenv("TELVARIN_L2_DELAY_MS"))
        settings.delays = delays;
    if (const char *reasons = std::getenv("TELVARIN_L2_REASON"))
        settings.reasons = reasons;
    return settings;
}

// The n-th (1-based) of the values separated by '|'; the last one repeats.
std::string_view pick(std::string_view values, std::size_t n)
{
    for (; n > 1; --n) {
        const auto bar = values.find('|');
        if (bar == std::string_view::npos)
            break;
        values.remove_prefix(bar + 1);
    }
    return values.substr(0, values.find('|'));
}

std::chrono::milliseconds parseDelay(std::string_view text)
{
    long value = 0;
    const char *const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc {} || stop != end || value < 0 || value > kMaxDelayMs)
        throw std::invalid_argument("delay_ms expects milliseconds from 0 to "
                                    + std::to_string(kMaxDelayMs) + ", not '" + std::string(text)
                                    + "'");
    return std::chrono::milliseconds(value);
}

std::string callLine(std::span<const char *const> args)
{
    std::string line;
    for (const char *arg : args) {
        if (!line.empty())
            line += ' ';
        for (const char c : std::string_view(arg)) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && byte != 0x7F) {
                line += c;
                continue;
            }
            static constexpr std::string_view digits = "0123456789ABCDEF";
            line += "\\x";
            line += digits[byte >> 4U];
            line += digits[byte & 0x0FU];
        }
    }
    return line + '\n';
}

// Appends the call and returns its number, the count of lines in the log.
std::size_t logCall(std::span<const char *const> args)
{
    {
        std::ofstream log(kCallLog, std::ios::app | std::ios::binary);
        log << callLine(args) << std::flush;
    }
    std::ifstream log(kCallLog, std::ios::binary);
    std::size_t lines = 0;
    for (std::string line; std::getline(log, line);)
        ++lines;
    return lines;
}

// The digits of a fourth argument -id<N>; empty without one.
std::string_view callIdentity(std::span<const char *const> args)
{
    if (args.size() != 4)
        return {};
    const std::string_view argument(args[3]);
    const std::string_view digits =
        argument.starts_with("-id") ? argument.substr(3) : std::string_view {};
    const bool decimal =
        !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    return decimal ? digits : std::string_view {};
}

void writeMarker(std::string_view reason, std::string_view callId)
{
    {
        std::ofstream marker(kMarkerTemporary, std::ios::trunc | std::ios::binary);
        marker << '"' << reason << "\"\r\n";
        if (!callId.empty())
            marker << callId << "\r\n";
    }
    std::filesystem::rename(kMarkerTemporary, kMarkerFile);
}

} // namespace

int main(int argc, char *argv[])
{
    const auto args = std::span<const char *const>(argv, static_cast<std::size_t>(argc)).subspan(1);
    const std::size_t call = logCall(args);
    try {
        const Settings settings = readSettings();
        const std::chrono::milliseconds delay = parseDelay(pick(settings.delays, call));
        const std::string_view reason = pick(settings.reasons, call);
        std::this_thread::sleep_for(delay);
        if (reason != "none")
            writeMarker(reason, callIdentity(args));
        return 0;
    } catch (const std::exception &error) {
        std::cerr << "l2: " << error.what() << '\n';
        return 2;
    }
}
