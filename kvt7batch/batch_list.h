// SPDX-License-Identifier: MIT
// The interfaces that carry the card's hardware ID, as the card layer lists
// them (CardListInterfaces): what --all tests and --list shows.
#ifndef KVT7_BATCH_LIST_H
#define KVT7_BATCH_LIST_H

struct BatchCardList {
    char **paths;
    int count;
};

// Fills cards (free them with BatchFreeCards). Returns CARD_OK, or the
// code the search would give: the system cannot list interfaces, or memory
// ran out.
int BatchListCards(BatchCardList *cards);
void BatchFreeCards(BatchCardList *cards);

// --list: one line per such interface, its path and, when the card answers
// the identify command within timeoutMs, its text as a JSON string.
// Sends nothing but that command. Returns the exit status: 0.
int BatchListInterfaces(int timeoutMs);

#endif
