// SPDX-License-Identifier: MIT
#ifndef KVT7_TEST_SEQUENCE_H
#define KVT7_TEST_SEQUENCE_H

// Initialises the card, runs the bench test and reports every outcome on
// standard output, waiting for a key after each failure and at the end.
// Returns the process exit status: 0.
int RunTestSequence(void);

#endif
