// SPDX-License-Identifier: MIT
#include "watch_records.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/types.h>

// Below this the bisection stops: reading on costs less than more seeks.
enum { BISECTION_SPAN = 1 << 16, PROBE_LINES = 8 };

// The end of the first record that begins after offset (a whole line from
// the file's start at 0). False when none of the next few lines is one.
static bool Probe(FILE *file, long long offset, Record *record, long long *finishedMs) {
    if (fseeko(file, (off_t)offset, SEEK_SET) != 0) return false;
    char *line = nullptr;
    size_t room = 0;
    ssize_t length;
    bool found = false;
    if (offset > 0) length = getline(&line, &room, file);  // the rest of the line cut into
    for (int tries = 0; !found && tries < PROBE_LINES && (length = getline(&line, &room, file)) > 0; tries++) {
        RecordReason reason;
        if (line[length - 1] != '\n') break;
        found = RecordParse(line, (size_t)length - 1, record, &reason);
    }
    free(line);
    if (found) *finishedMs = record->finishedMs;
    return found;
}

// Where to begin: an offset at or before the line of the first record that
// ended since since, found by halving the span that holds it.
static long long DayStart(FILE *file, long long size, long long since, Record *record) {
    long long low = 0, high = size;
    while (high - low > BISECTION_SPAN) {
        long long middle = low + (high - low) / 2, finishedMs;
        if (!Probe(file, middle, record, &finishedMs)) break;
        if (finishedMs < since) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

static void Apply(WatchRecords *records, const RecordLine &line, WatchState *state) {
    RecordReason reason;
    if (line.kind == RECORD_LINE_TORN) {
        WatchNoteBadLine(state, "derniere ligne tronquee");
    } else if (line.kind == RECORD_LINE_TOO_LONG) {
        WatchNoteBadLine(state, "ligne trop longue");
    } else if (!RecordParse(line.bytes, line.length, &records->record, &reason)) {
        WatchNoteBadLine(state, reason.text);
    } else {
        WatchApplyRecord(state, records->record);
    }
}

static void ReadOn(WatchRecords *records, bool lastIsTorn, bool skipFirst, WatchState *state) {
    RecordLine line;
    while (RecordLinesNext(&records->lines, lastIsTorn, &line) == RECORD_LINES_LINE) {
        if (skipFirst) {
            skipFirst = false;
            continue;
        }
        Apply(records, line, state);
    }
    clearerr(records->file);
}

int WatchRecordsStart(WatchRecords *records, const char *path, WatchState *state) {
    WatchRecordsStop(records);
    records->file = fopen(path, "re");
    if (records->file == nullptr) return errno;
    fseeko(records->file, 0, SEEK_END);
    long long size = (long long)ftello(records->file);
    long long start = DayStart(records->file, size, state->dayStartMs - WATCH_RECORD_DISORDER_MS, &records->record);
    fseeko(records->file, (off_t)start, SEEK_SET);
    if (!RecordLinesStart(&records->lines, records->file, start, 0)) {
        fclose(records->file);
        records->file = nullptr;
        return ENOMEM;
    }
    // Begun inside a line: its rest is no line of its own.
    ReadOn(records, true, start > 0, state);
    return 0;
}

void WatchRecordsMore(WatchRecords *records, WatchState *state) {
    if (records->file != nullptr) ReadOn(records, false, false, state);
}

long long WatchRecordsOffset(const WatchRecords *records) {
    return records->file != nullptr ? records->lines.offset : 0;
}

void WatchRecordsStop(WatchRecords *records) {
    if (records->file == nullptr) return;
    RecordLinesFinish(&records->lines);
    fclose(records->file);
    records->file = nullptr;
}
