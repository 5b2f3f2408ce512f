// SPDX-License-Identifier: MIT
// The performance counter, at its own frequency; the tick count, to the
// millisecond, where it cannot be read (never on Windows XP and later).
#include <windows.h>

#include "clock.h"

long long ClockMonotonicUs(void) {
    LARGE_INTEGER count, frequency;
    if (!QueryPerformanceCounter(&count) || !QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        return (long long)GetTickCount() * 1000;
    long long perSecond = frequency.QuadPart;
    return count.QuadPart / perSecond * 1000000 + count.QuadPart % perSecond * 1000000 / perSecond;
}
