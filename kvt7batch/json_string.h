// SPDX-License-Identifier: MIT
// JSON strings in a text buffer, escaped as RFC 8259 requires whatever bytes
// they hold: a record is always valid UTF-8 JSON.
#ifndef KVT7_JSON_STRING_H
#define KVT7_JSON_STRING_H

#include "text_buffer.h"

// A JSON string: quotes, backslash and control characters escaped; a byte
// that is not part of a well-formed UTF-8 sequence is written as \u00XX,
// the code point of that byte read as Latin-1, so that nothing is dropped.
void JsonAppendString(TextBuffer *text, const char *value);
// value as a JSON string, or null when it is NULL.
void JsonAppendStringOrNull(TextBuffer *text, const char *value);
// A member after the object's first: ,"name":value, the value a string,
// null when it is NULL, or an integer.
void JsonField(TextBuffer *text, const char *name, const char *value);
void JsonIntField(TextBuffer *text, const char *name, long long value);

#endif
