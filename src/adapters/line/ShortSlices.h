#pragma once

#include <chrono>

// Asks the kernel's fair scheduler to run the calling thread in slices of at most this length
// (from 100 us; Linux 6.12 and later). A thread that works only briefly each time it wakes is
// then put before a thread of longer slices that holds the processor, instead of waiting for
// that one's slice to end (about 1 to 3 ms). Its policy, niceness and share of the processor
// stay as they are; no privilege is needed. Threads it starts later begin with the default
// slice (unless it runs at a raised, negative niceness, which they keep, and the slice with
// it). False for a policy other than the fair ones, and where the kernel or a system call
// filter refuses it: the thread then runs as before.
bool askForShortSlices(std::chrono::microseconds slice);
