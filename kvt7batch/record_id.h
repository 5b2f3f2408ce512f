// SPDX-License-Identifier: MIT
// A record's own identity: a random UUID (RFC 9562, version 4), so that a
// store that gathers records from many stations keeps each exactly once,
// however often it is sent.
#ifndef KVT7_RECORD_ID_H
#define KVT7_RECORD_ID_H

#include <stddef.h>

// "xxxxxxxx-xxxx-4xxx-Vxxx-xxxxxxxxxxxx" and its NUL.
enum { RECORD_ID_RANDOM_BYTES = 16, RECORD_ID_SIZE = 37 };

// The UUID made of sixteen random bytes: the version and variant bits set,
// the rest taken as they are, written in lower-case hexadecimal.
void RecordIdText(const unsigned char random[RECORD_ID_RANDOM_BYTES], char text[RECORD_ID_SIZE]);

#endif
