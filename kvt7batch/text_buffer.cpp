// SPDX-License-Identifier: MIT
#include "text_buffer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int MakeRoom(TextBuffer *text, size_t more) {
    if (text->broken) return 0;
    // The +1 keeps room for the NUL that TextAppendBytes writes after the last byte.
    if (text->length + more + 1 <= text->room) return 1;
    // Room starts at 1024 and doubles until it fits: with length 1000 and 100 more bytes, 1024 is
    // too small, so room becomes 2048.
    size_t room = text->room == 0 ? 1024 : text->room;
    while (room < text->length + more + 1) room *= 2;
    char *bytes = (char *)realloc(text->bytes, room);
    // The old bytes stay allocated and the buffer is marked broken, so every later append returns
    // at once and the text keeps what fit before.
    if (bytes == NULL) {
        text->broken = 1;
        return 0;
    }
    text->bytes = bytes;
    text->room = room;
    return 1;
}

void TextAppendBytes(TextBuffer *text, const char *bytes, size_t count) {
    if (!MakeRoom(text, count)) return;
    memcpy(text->bytes + text->length, bytes, count);
    text->length += count;
    text->bytes[text->length] = '\0';
}

void TextAppend(TextBuffer *text, const char *piece) {
    TextAppendBytes(text, piece, strlen(piece));
}

void TextAppendInt(TextBuffer *text, long long value) {
    char digits[24];
    snprintf(digits, sizeof digits, "%lld", value);
    TextAppend(text, digits);
}

void TextFree(TextBuffer *text) {
    free(text->bytes);
    text->bytes = NULL;
    // The buffer is back in its zeroed state, broken flag included, and can take pieces again.
    text->length = text->room = 0;
    text->broken = 0;
}
