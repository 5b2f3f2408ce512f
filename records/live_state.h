// SPDX-License-Identifier: MIT
// A socket's live state as kvt7batch --live writes it (kvt7batch(1), THE
// LIVE STATE), parsed for the station's screen: a card being tested, then
// its verdict.
#ifndef KVT7_LIVE_STATE_H
#define KVT7_LIVE_STATE_H

#include <stddef.h>

#include <string>

#include "record.h"

struct LiveState {
    std::string port;      // empty when null: the node's name stands for it
    std::string path;
    long long pid;
    std::string started;   // as written, UTC
    long long startedMs;
    std::string recordId;  // empty when null
    bool done;             // false: being tested
    // Once done:
    long long finishedMs;
    RecordOutcome outcome;
    long long resultCode;
    std::string verdict;   // the line less its path: "KO ; 0x20 : lu 0c attendu ec"
    std::string reason;    // its first reason: "0x20 : lu 0c attendu ec"
};

// Parses a state file's text. Returns false, with *reason set, for anything
// that is not such a state.
bool LiveStateParse(const char *bytes, size_t length, LiveState *state, RecordReason *reason);

#endif
