// SPDX-License-Identifier: MIT
// A text built piece by piece in memory, so that what it holds goes out in
// one write: kvt7batch's records (json_string.h escapes their strings), its
// French lines, and on Windows a card's process's command line.
#ifndef KVT7_TEXT_BUFFER_H
#define KVT7_TEXT_BUFFER_H

#include <stddef.h>

struct TextBuffer {
    char *bytes;  // NUL-terminated; NULL until the first piece
    size_t length;
    size_t room;
    int broken;   // memory ran out: the text is incomplete
};

void TextAppend(TextBuffer *text, const char *piece);
void TextAppendBytes(TextBuffer *text, const char *bytes, size_t count);
void TextAppendInt(TextBuffer *text, long long value);
void TextFree(TextBuffer *text);

#endif
