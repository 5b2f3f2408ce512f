// SPDX-License-Identifier: MIT
// The monotonic clock in microseconds, for the guest's timing helpers (the
// pty driver and the bench's clock). A clock that cannot be read leaves no
// figure worth printing: the helper ends with status 2.
#ifndef KVT7_NOW_US_H
#define KVT7_NOW_US_H

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static inline long NowUs(void) {
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        perror("clock_gettime");
        exit(2);
    }
    return now.tv_sec * 1000000L + now.tv_nsec / 1000L;
}

#endif
