// SPDX-License-Identifier: MIT
#include "record_lines.h"

#include <stdlib.h>
#include <string.h>

// Room for the longest line and a read after it.
enum { READ_SIZE = 1 << 16, BUFFER_SIZE = RECORD_LINE_MAX + READ_SIZE };

// A number below 1 becomes 1. The buffer holds a line of the longest kind plus one read of
// READ_SIZE bytes after it.
bool RecordLinesStart(RecordLines *lines, FILE *file, long long offset, long long number) {
    *lines = RecordLines{file, (char *)malloc(BUFFER_SIZE), 0, 0, offset, number < 1 ? 1 : number, false};
    // False only when malloc fails; RecordLinesFinish may still be called, since freeing a null
    // buffer does nothing.
    return lines->buffer != nullptr;
}

void RecordLinesFinish(RecordLines *lines) {
    free(lines->buffer);
    // With the buffer nulled, a second RecordLinesFinish frees nothing.
    lines->buffer = nullptr;
}

// Hands the first count bytes as a line, and moves past them and the
// newline that ends them, if any.
static void Hand(RecordLines *lines, size_t count, size_t ending, RecordLineKind kind, RecordLine *line) {
    const char *bytes = lines->buffer + lines->begin;
    size_t length = count;
    // Only a whole line loses a CR before its newline; torn and too-long lines keep all their
    // bytes.
    if (kind == RECORD_LINE_WHOLE && length > 0 && bytes[length - 1] == '\r') length--;
    *line = RecordLine{bytes, length, lines->offset, lines->number, kind};
    // ending is 1 for the newline of a whole line and 0 otherwise, so offset always stays the file
    // position of buffer[begin].
    lines->begin += count + ending;
    lines->offset += (long long)(count + ending);
    lines->number++;
}

// Moves past count bytes of a line already handed as too long.
static void Skip(RecordLines *lines, size_t count) {
    lines->begin += count;
    lines->offset += (long long)count;
}

RecordLinesStatus RecordLinesNext(RecordLines *lines, bool lastIsTorn, RecordLine *line) {
    for (;;) {
        size_t held = lines->end - lines->begin;
        const char *start = lines->buffer + lines->begin;
        const char *newline = (const char *)memchr(start, '\n', held);
        // Here the rest of a too-long line ends: it is dropped through its newline, and nothing is
        // handed for it.
        if (newline != nullptr && lines->skipping) {
            Skip(lines, (size_t)(newline - start) + 1);
            lines->skipping = false;
            continue;
        }
        size_t count = newline != nullptr ? (size_t)(newline - start) : held;
        if (newline != nullptr && count <= RECORD_LINE_MAX) {
            Hand(lines, count, 1, RECORD_LINE_WHOLE, line);
            return RECORD_LINES_LINE;
        }
        // For a line of RECORD_LINE_MAX + 5 bytes ending in a newline, the first RECORD_LINE_MAX
        // bytes are handed, then 5 + 1 bytes are skipped and skipping stays false. Without the
        // newline, every byte held is skipped and skipping is set.
        if (count > RECORD_LINE_MAX) {
            Hand(lines, RECORD_LINE_MAX, 0, RECORD_LINE_TOO_LONG, line);
            Skip(lines, count - RECORD_LINE_MAX + (newline != nullptr));
            lines->skipping = newline == nullptr;
            return RECORD_LINES_LINE;
        }
        // No newline is held here, so every held byte still belongs to the too-long line.
        if (lines->skipping) Skip(lines, held);
        held = lines->end - lines->begin;
        // held is at most RECORD_LINE_MAX here, so the read gets room for at least READ_SIZE
        // bytes.
        memmove(lines->buffer, lines->buffer + lines->begin, held);
        lines->begin = 0;
        lines->end = held;
        size_t got = fread(lines->buffer + held, 1, BUFFER_SIZE - held, lines->file);
        lines->end += got;
        if (got > 0) continue;
        if (ferror(lines->file)) return RECORD_LINES_ERROR;
        // For a file still being appended to, the held bytes stay in the buffer for a later call.
        if (held == 0 || !lastIsTorn) return RECORD_LINES_END;
        if (lines->skipping) {
            Skip(lines, held);
            return RECORD_LINES_END;
        }
        Hand(lines, held, 0, RECORD_LINE_TORN, line);
        return RECORD_LINES_LINE;
    }
}
