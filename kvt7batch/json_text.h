// SPDX-License-Identifier: MIT
// A JSON text built piece by piece in memory, so that a record goes out in
// one write. Strings are escaped as RFC 8259 requires, whatever bytes they
// hold: the result is always valid UTF-8 JSON.
#ifndef KVT7_JSON_TEXT_H
#define KVT7_JSON_TEXT_H

#include <stddef.h>

struct JsonText {
    char *bytes;  // NUL-terminated; NULL until the first piece
    size_t length;
    size_t room;
    int broken;   // memory ran out: the text is incomplete
};

void JsonAppend(JsonText *text, const char *piece);
void JsonAppendInt(JsonText *text, long long value);
// A JSON string: quotes, backslash and control characters escaped; a byte
// that is not part of a well-formed UTF-8 sequence is written as \u00XX,
// the code point of that byte read as Latin-1, so that nothing is dropped.
void JsonAppendString(JsonText *text, const char *value);
// value as a JSON string, or null when it is NULL.
void JsonAppendStringOrNull(JsonText *text, const char *value);
// A member after the object's first: ,"name":value, the value a string,
// null when it is NULL, or an integer.
void JsonField(JsonText *text, const char *name, const char *value);
void JsonIntField(JsonText *text, const char *name, long long value);
void JsonFree(JsonText *text);

#endif
