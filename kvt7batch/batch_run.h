// SPDX-License-Identifier: MIT
// One card tested by kvt7batch: the search (the same as kvt7test's, or
// only the interface named), the seven tests, then one line for the
// operator and one record.
#ifndef KVT7_BATCH_RUN_H
#define KVT7_BATCH_RUN_H

#include "batch_record.h"

// Exit statuses. With several cards, the highest of theirs; an interrupted
// run ends by its signal (130, 143).
enum {
    BATCH_EXIT_PASS = 0,
    BATCH_EXIT_FAIL = 1,       // a test failed
    BATCH_EXIT_REFUSED = 2,    // no card accepted, or a card named was refused
    BATCH_EXIT_NO_ANSWER = 3,  // a card stopped answering, or a transfer failed
    BATCH_EXIT_USAGE = 64,
};

// Searches for the card at path (NULL: the card kvt7test would take), each
// reply waited for at most timeoutMs, and fills run with what the search
// found; leaves the card open when it was accepted. Returns CardInit's
// result.
int BatchSearch(const char *path, int timeoutMs, BatchCardRun *run);

// Tests the card at path (NULL: as above), prints its line, writes its
// record, lets the card go and returns its exit status.
int BatchTestCard(const char *path, int timeoutMs);

// The record and line of a run that found no interface to test at all
// (--all with no card): path null and the result code.
int BatchReportNoCard(int resultCode);

#endif
