// SPDX-License-Identifier: MIT
// kvt7diag's system side, scripted: plain marks in the text instead of the
// system's words, and a record of the waits for the card's answer.
#ifndef KVT7_FAKE_DIAG_SYSTEM_H
#define KVT7_FAKE_DIAG_SYSTEM_H

#include <stddef.h>

struct FakeDiag {
    int waitsBegun = 0;
    int waitsEnded = 0;
    size_t writesBeforeWait = 0;  // reports written when the last wait began
};

extern FakeDiag gFakeDiag;

#endif
