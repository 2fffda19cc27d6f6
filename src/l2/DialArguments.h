#pragma once

#include <optional>
#include <span>
#include <string>

// The command line the program gives the dialler for one attempt: -<own number> -<dial prefix
// and room> -<ring seconds>, each its own argument.
struct DialArguments
{
    std::string ownNumber; // the line-2 MSN, decimal
    std::string number; // what to dial: digits, *, # and a leading +, nothing else
    int ringSeconds = 0;

    static constexpr int kMaxRingSeconds = 3600;

    // Nothing unless there are exactly three arguments of that form with a number that keeps
    // at least one character to dial and ring seconds from 1 to kMaxRingSeconds.
    static std::optional<DialArguments> parse(std::span<const char *const> arguments);
    static const char *usage();
};
