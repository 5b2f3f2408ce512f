// SPDX-License-Identifier: MIT
#include "record_id.h"

#include <stdio.h>

void RecordIdText(const unsigned char random[RECORD_ID_RANDOM_BYTES], char text[RECORD_ID_SIZE]) {
    unsigned char bytes[RECORD_ID_RANDOM_BYTES];
    for (int i = 0; i < RECORD_ID_RANDOM_BYTES; i++) bytes[i] = random[i];
    bytes[6] = (unsigned char)((bytes[6] & 0x0F) | 0x40);  // version 4: random
    bytes[8] = (unsigned char)((bytes[8] & 0x3F) | 0x80);  // the variant of RFC 9562
    char *at = text;
    for (int i = 0; i < RECORD_ID_RANDOM_BYTES; i++) {
        // Dashes go before bytes 4, 6, 8 and 10, which splits the 32 hex digits into groups of 8,
        // 4, 4, 4 and 12.
        if (i == 4 || i == 6 || i == 8 || i == 10) *at++ = '-';
        // Each byte writes two digits and a NUL that the next piece overwrites; after byte 15 that
        // NUL lands at text[36], the last of the 37 bytes.
        at += snprintf(at, 3, "%02x", bytes[i]);
    }
}
