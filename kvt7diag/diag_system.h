// SPDX-License-Identifier: MIT
// What kvt7diag asks of the system it runs on, beyond the card layer: the
// system's words for a failed open, what it can tell about the node, and
// how a wait for the card's answer ends. diag_linux.cpp, diag_win32.cpp.
#ifndef KVT7_DIAG_SYSTEM_H
#define KVT7_DIAG_SYSTEM_H

#include <stdio.h>

#include "card_system.h"

#ifdef _WIN32
// Windows says nothing of an interface that would not open beyond the
// open's own reason.
struct DiagNodeFacts {
    int none;
};
#else
#include "access_linux.h"
// What Linux says of the node, its udev rule and the account that could not
// open it.
typedef NodeFacts DiagNodeFacts;
#endif

// Prints the system's own text for an open's failure code, with the code.
void DiagPrintOpenError(FILE *out, CardSystemError error);

// Gathers, printing nothing, what else explains why path could not be
// opened (on Linux the node's owner, group and mode, the udev rule, the
// account and its session): the account prints it, the advice reads it.
void DiagGatherNodeFacts(const char *path, DiagNodeFacts *facts);

// Prints, indented, the facts gathered of a node that would not open.
void DiagPrintNodeFacts(FILE *out, const DiagNodeFacts *facts);

// The operator's next step after an open of the card failed with error,
// from what was found of its node.
const char *DiagOpenAdvice(CardSystemError error, const DiagNodeFacts *facts);

// Why the system cannot list HID interfaces (result -3), and what to do.
const char *DiagNoSetupReason(void);
const char *DiagNoSetupAdvice(void);

// Around the wait for the card's answer to the identify command. The wait
// has no end of its own: where the system can, DiagWaitBegin makes it end
// after a few seconds of silence by printing giveUp and ending the process
// with status DIAG_EXIT_NO_ANSWER; elsewhere it tells how to end it.
void DiagWaitBegin(FILE *out, const char *giveUp);
void DiagWaitEnd(void);

#endif
