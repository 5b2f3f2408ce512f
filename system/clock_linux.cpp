// SPDX-License-Identifier: MIT
#include <time.h>

#include "clock.h"

long long ClockMonotonicUs(void) {
    struct timespec now;
    // Returns 0 when the monotonic clock cannot be read.
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
    // Nanoseconds are cut to whole microseconds, not rounded.
    return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}
