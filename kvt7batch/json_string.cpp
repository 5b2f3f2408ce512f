// SPDX-License-Identifier: MIT
#include "json_string.h"

#include <stdio.h>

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
        unsigned char low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
        return Continues(s[1], low, high) && Continues(s[2], 0x80, 0xBF) && Continues(s[3], 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

void JsonAppendString(TextBuffer *text, const char *value) {
    TextAppend(text, "\"");
    const unsigned char *s = (const unsigned char *)value;
    while (*s != '\0') {
        // The sequence length is taken before the byte is looked at, but only the printable branch
        // takes the whole sequence; a quote, a backslash or a bad byte moves on by one.
        size_t length = Utf8Length(s);
        if (*s == '"' || *s == '\\') {
            char escaped[3] = {'\\', (char)*s, '\0'};
            TextAppend(text, escaped);
        } else if (*s >= 0x20 && length > 0) {
            TextAppendBytes(text, (const char *)s, length);
            s += length;
            continue;
        } else {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", *s);
            TextAppend(text, escaped);
        }
        s++;
    }
    TextAppend(text, "\"");
}

void JsonAppendStringOrNull(TextBuffer *text, const char *value) {
    if (value == NULL) {
        TextAppend(text, "null");
    } else {
        JsonAppendString(text, value);
    }
}

// Each field starts with a comma, so the object must already hold its first member before
// JsonField or JsonIntField is called.
static void FieldName(TextBuffer *text, const char *name) {
    TextAppend(text, ",\"");
    TextAppend(text, name);
    TextAppend(text, "\":");
}

void JsonField(TextBuffer *text, const char *name, const char *value) {
    FieldName(text, name);
    JsonAppendStringOrNull(text, value);
}

void JsonIntField(TextBuffer *text, const char *name, long long value) {
    FieldName(text, name);
    TextAppendInt(text, value);
}
