// SPDX-License-Identifier: MIT
// Records' lines out of a file, each with its byte offset and its number:
// over a whole file, or over one that is being appended to, where the
// reader stops before a last line that has no newline yet and goes on from
// there once more is written. Memory is one buffer, whatever the file.
#ifndef KVT7_RECORD_LINES_H
#define KVT7_RECORD_LINES_H

#include <stddef.h>
#include <stdio.h>

// A line longer than this is no record (one is a few kilobytes at most):
// it is handed as too long, and the reader skips to its end.
enum { RECORD_LINE_MAX = 1 << 20 };

enum RecordLineKind {
    RECORD_LINE_WHOLE,     // ended by a newline
    RECORD_LINE_TORN,      // the file's last bytes, with no newline (power lost mid-write)
    RECORD_LINE_TOO_LONG,  // only its first RECORD_LINE_MAX bytes are handed
};

struct RecordLine {
    const char *bytes;  // without the newline (nor a CR before it); valid until the next call
    size_t length;
    long long offset;   // of its first byte in the file
    long long number;   // from 1 at the file's start
    RecordLineKind kind;
};

enum RecordLinesStatus { RECORD_LINES_LINE, RECORD_LINES_END, RECORD_LINES_ERROR };

struct RecordLines {
    FILE *file;
    char *buffer;
    size_t begin, end;  // the bytes read and not yet handed
    long long offset;   // of buffer[begin] in the file: where a reader that starts again seeks to
    long long number;   // the next line's
    bool skipping;      // in the rest of a line handed as too long
};

// Starts reading file, positioned at offset, whose next line is number
// (0 and 1 for a whole file). False when memory runs out.
bool RecordLinesStart(RecordLines *lines, FILE *file, long long offset, long long number);

// The next line. At the end of what the file holds now, bytes left without
// a newline are handed as a torn line when lastIsTorn (the file is whole);
// otherwise they stay for a later call, once the caller has cleared the
// file's end (clearerr) as more may have been written. RECORD_LINES_ERROR:
// the file could not be read (errno says why).
RecordLinesStatus RecordLinesNext(RecordLines *lines, bool lastIsTorn, RecordLine *line);

void RecordLinesFinish(RecordLines *lines);

#endif
