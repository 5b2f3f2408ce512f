// SPDX-License-Identifier: MIT
#ifndef KVT7_BENCH_TEST_H
#define KVT7_BENCH_TEST_H

// kvt7test's whole run: initialises the card, runs the seven tests and
// reports every outcome on standard output in French, waiting for a key
// after each failure and at the end. Returns the process exit status: 0.
int RunBenchTest(void);

#endif
