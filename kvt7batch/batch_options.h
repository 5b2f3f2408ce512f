// SPDX-License-Identifier: MIT
// kvt7batch's command line:
//   kvt7batch [--device PATH]... [--all] [--timeout SECONDS] [--record FILE] [--live DIR]
//   kvt7batch --list [--timeout SECONDS]
//   kvt7batch --help | --version
// Each option with a value takes it as the next argument or after "=".
#ifndef KVT7_BATCH_OPTIONS_H
#define KVT7_BATCH_OPTIONS_H

#include <stddef.h>

enum { BATCH_MAX_DEVICES = 256, BATCH_DEFAULT_TIMEOUT_MS = 2000 };

struct BatchOptions {
    const char *devices[BATCH_MAX_DEVICES];  // pointers into argv
    int deviceCount;
    int all;
    int list;
    int help;
    int version;
    int timeoutMs;
    const char *record;  // NULL: no record; "-": standard output
    const char *live;    // NULL: no live state; else its folder
};

// Fills options from argv. Returns 1, or 0 with the reason, one line in
// French without its newline, in error.
int BatchParseOptions(int argc, char **argv, BatchOptions *options, char *error, size_t size);

#endif
