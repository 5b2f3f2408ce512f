// SPDX-License-Identifier: MIT
#include "card_rules.h"

#include <string.h>

#include "card_protocol.h"

// Positions 0 to 3 hold the bus name and a backslash ("HID\"); only the
// vendor and product that follow are compared.
static const char kHardwareIdMatch[] = CARD_HARDWARE_ID_MATCH;
enum { HARDWARE_ID_SKIPPED = 4, HARDWARE_ID_COMPARED = sizeof kHardwareIdMatch - 1 };

static const char kIdentificationPrefix[] = CARD_IDENTIFICATION_PREFIX;

void CardFirstHardwareId(const char *list, size_t size, char id[CARD_TEXT_SIZE]) {
    size_t length = 0;
    while (length < size && length < CARD_TEXT_SIZE - 1 && list[length] != '\0') length++;
    memcpy(id, list, length);
    id[length] = '\0';
}

// Only the letters A to Z are folded: the rule knows no other case.
static char Lowered(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

int CardHardwareIdMatches(const char *id) {
    // An ID shorter than the compared part never matches.
    for (size_t i = 0; i < HARDWARE_ID_SKIPPED + HARDWARE_ID_COMPARED; i++) {
        if (id[i] == '\0') return 0;
    }
    for (size_t i = 0; i < HARDWARE_ID_COMPARED; i++) {
        if (Lowered(id[HARDWARE_ID_SKIPPED + i]) != Lowered(kHardwareIdMatch[i])) return 0;
    }
    return 1;
}

int CardIdentificationMatches(const char *text) {
    return strncmp(text, kIdentificationPrefix, sizeof kIdentificationPrefix - 1) == 0;
}
