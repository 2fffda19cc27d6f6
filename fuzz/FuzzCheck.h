#pragma once

#include <cstdio>
#include <cstdlib>

// A property every input must keep. Unlike assert() it also holds in release builds, so a
// broken property stops the fuzzer with the input that broke it.
#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? void(0) : fuzzCheckFailed(#condition, __FILE__, __LINE__))

[[noreturn]] inline void fuzzCheckFailed(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
    std::abort();
}
