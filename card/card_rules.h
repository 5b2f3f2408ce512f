// SPDX-License-Identifier: MIT
// How a card is recognised: by its first hardware ID, then by the text it
// answers to the identification command.
#ifndef KVT7_CARD_RULES_H
#define KVT7_CARD_RULES_H

#include <stddef.h>

#include "card.h"

// Copies the first text of a hardware-ID list into id, bounded by the list's
// size and by id's size; id is always NUL-terminated.
void CardFirstHardwareId(const char *list, size_t size, char id[CARD_TEXT_SIZE]);

// Nonzero when a first hardware ID names the card's vendor and product,
// whatever the case of its letters.
int CardHardwareIdMatches(const char *id);

// Nonzero when an identification text is the card's major version.
int CardIdentificationMatches(const char *text);

#endif
