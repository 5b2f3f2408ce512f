// SPDX-License-Identifier: MIT
// A clock for durations and deadlines, which the wall clock's steps do not
// move, shared by every process of the machine: kvt7batch's durations, and
// the virtual card's log times and waits. clock_linux.cpp, clock_win32.cpp.
#ifndef KVT7_CLOCK_H
#define KVT7_CLOCK_H

// Microseconds since a start of the system's choosing.
long long ClockMonotonicUs(void);

#endif
