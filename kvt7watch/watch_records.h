// SPDX-License-Identifier: MIT
// The station's records, read for the day's counts: at start only the
// day's part of the file, found by bisection (the records are appended as
// runs end, so in the order of their ends), then what is appended, as it
// comes.
#ifndef KVT7_WATCH_RECORDS_H
#define KVT7_WATCH_RECORDS_H

#include <stdio.h>

#include "record.h"
#include "record_lines.h"
#include "watch_state.h"

// A run lasts at most this long (the unit's TimeoutStartSec=5min): the
// records appended after the day's first may have ended this much earlier.
enum { WATCH_RECORD_DISORDER_MS = 10 * 60 * 1000 };

struct WatchRecords {
    FILE *file;  // NULL until the file could be opened
    RecordLines lines;
    Record record;
};

// Opens path (letting go of any file read before: records starts zeroed)
// and reads the day's records into state, a last line without its newline
// counted as torn. Returns 0, or the errno of the open (ENOENT:
// no record yet).
int WatchRecordsStart(WatchRecords *records, const char *path, WatchState *state);

// The lines appended since; a last one without its newline waits for it.
void WatchRecordsMore(WatchRecords *records, WatchState *state);

// Where the next line will be read from.
long long WatchRecordsOffset(const WatchRecords *records);

void WatchRecordsStop(WatchRecords *records);

#endif
