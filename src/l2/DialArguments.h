#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The command line the program gives the dialler for one attempt: -<own number> -<dial prefix
// and room> -<ring seconds>, each its own argument, and optionally -id<call identity>, which
// the dialler hands back in its marker so that the program can tell whose end it reads.
struct DialArguments
{
    std::string ownNumber; // the line-2 MSN, decimal
    std::string number; // what to dial: digits, *, # and a leading +, nothing else
    int ringSeconds = 0;
    std::optional<std::int64_t> callId; // 1 .. 2^63-1

    static constexpr int kMaxRingSeconds = 3600;

    // Nothing unless there are three or four arguments of that form with a number that keeps
    // at least one character to dial, ring seconds from 1 to kMaxRingSeconds and, as the
    // fourth, an identity in plain decimal (no sign, no leading zero) from 1 to 2^63-1.
    static std::optional<DialArguments> parse(std::span<const char *const> arguments);
    static const char *usage();
};
