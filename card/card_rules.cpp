#include "card_rules.h"

#include <string.h>

// Positions 0 to 3 hold the bus name and a backslash ("HID\"); only the
// vendor and product that follow are compared.
static const char kHardwareIdMatch[] = "vid_04d8&pid_003f";
enum { HARDWARE_ID_SKIPPED = 4, HARDWARE_ID_COMPARED = sizeof kHardwareIdMatch - 1 };

static const char kIdentificationPrefix[] = "Kvt7Lonx3 V1.";

void CardFirstHardwareId(const char *list, size_t size, char id[CARD_TEXT_SIZE]) {
    size_t length = 0;
    while (length < size && length < CARD_TEXT_SIZE - 1 && list[length] != '\0') length++;
    memcpy(id, list, length);
    id[length] = '\0';
}

int CardHardwareIdMatches(const char *id) {
    char lowered[HARDWARE_ID_SKIPPED + HARDWARE_ID_COMPARED];
    for (size_t i = 0; i < sizeof lowered; i++) {
        // An ID shorter than the compared part never matches.
        if (id[i] == '\0') return 0;
        char c = id[i];
        lowered[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }
    return memcmp(lowered + HARDWARE_ID_SKIPPED, kHardwareIdMatch, HARDWARE_ID_COMPARED) == 0;
}

int CardIdentificationMatches(const char *text) {
    return strncmp(text, kIdentificationPrefix, sizeof kIdentificationPrefix - 1) == 0;
}
