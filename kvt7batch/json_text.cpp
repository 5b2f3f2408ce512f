// SPDX-License-Identifier: MIT
#include "json_text.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Makes room for more bytes plus the closing NUL. The first block is 1024 bytes and doubles from
// there: length 1000 with 100 more needs 1101, so 1024 grows to 2048.
static int MakeRoom(JsonText *text, size_t more) {
    // Once broken, the text stays broken: each later append is dropped rather than written after a
    // gap.
    if (text->broken) return 0;
    if (text->length + more + 1 <= text->room) return 1;
    size_t room = text->room == 0 ? 1024 : text->room;
    while (room < text->length + more + 1) room *= 2;
    char *bytes = (char *)realloc(text->bytes, room);
    // On failure realloc leaves the old block in place, so text->bytes still holds it and JsonFree
    // still releases it.
    if (bytes == NULL) {
        text->broken = 1;
        return 0;
    }
    text->bytes = bytes;
    text->room = room;
    return 1;
}

static void AppendBytes(JsonText *text, const char *bytes, size_t count) {
    // After E0 the second byte must be A0 or above, since E0 80..9F would be overlong; after ED it
    // must stay at 9F or below, which keeps out the surrogates.
    if (!MakeRoom(text, count)) return;
    memcpy(text->bytes + text->length, bytes, count);
    text->length += count;
    // The NUL after each piece keeps bytes a C string at all times; MakeRoom's extra byte leaves
    // space for it.
    text->bytes[text->length] = '\0';
}

void JsonAppend(JsonText *text, const char *piece) {
    AppendBytes(text, piece, strlen(piece));
}

void JsonAppendInt(JsonText *text, long long value) {
    // 24 bytes hold the longest long long, 20 characters with its sign, plus the NUL.
    char digits[24];
    snprintf(digits, sizeof digits, "%lld", value);
    JsonAppend(text, digits);
}

static int Continues(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence at s (RFC 3629: no overlong
// forms, no surrogates, nothing past U+10FFFF), or 0. The text ends with a
// NUL, which is no continuation byte, so the look-ahead stays inside it.
static size_t Utf8Length(const unsigned char *s) {
    unsigned char b = s[0];
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return Continues(s[1], 0x80, 0xBF) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        unsigned char low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
        return Continues(s[1], low, high) && Continues(s[2], 0x80, 0xBF) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        // After F0 the second byte must be 90 or above, because lower values are overlong for code
        // points under U+10000; after F4 it must stay at 8F or below, which is the limit of
        // U+10FFFF.
        unsigned char low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
        return Continues(s[1], low, high) && Continues(s[2], 0x80, 0xBF) && Continues(s[3], 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

void JsonAppendString(JsonText *text, const char *value) {
    JsonAppend(text, "\"");
    const unsigned char *s = (const unsigned char *)value;
    while (*s != '\0') {
        size_t length = Utf8Length(s);
        if (*s == '"' || *s == '\\') {
            char escaped[3] = {'\\', (char)*s, '\0'};
            JsonAppend(text, escaped);
        } else if (*s >= 0x20 && length > 0) {
            AppendBytes(text, (const char *)s, length);
            s += length;
            continue;
        } else {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", *s);
            JsonAppend(text, escaped);
        }
        s++;
    }
    JsonAppend(text, "\"");
}

void JsonAppendStringOrNull(JsonText *text, const char *value) {
    if (value == NULL) {
        JsonAppend(text, "null");
    } else {
        JsonAppendString(text, value);
    }
}

static void FieldName(JsonText *text, const char *name) {
    JsonAppend(text, ",\"");
    JsonAppend(text, name);
    JsonAppend(text, "\":");
}

void JsonField(JsonText *text, const char *name, const char *value) {
    FieldName(text, name);
    JsonAppendStringOrNull(text, value);
}

void JsonIntField(JsonText *text, const char *name, long long value) {
    FieldName(text, name);
    JsonAppendInt(text, value);
}

// Leaves the text zeroed, so the same JsonText can be built again from empty.
void JsonFree(JsonText *text) {
    free(text->bytes);
    text->bytes = NULL;
    text->length = text->room = 0;
    text->broken = 0;
}
