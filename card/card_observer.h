// SPDX-License-Identifier: MIT
// CardInit's search, step by step, for a program that explains its result
// (kvt7diag). kvt7test sets no observer: its search then behaves, prints
// and calls the system exactly as without this header.
#ifndef KVT7_CARD_OBSERVER_H
#define KVT7_CARD_OBSERVER_H

#include "card_system.h"

enum CardSearchStep {
    CARD_STEP_IDS_UNREADABLE,   // the hardware-ID list was not delivered (fetched says how)
    CARD_STEP_NOT_A_CARD,       // the first hardware ID is not the card's
    CARD_STEP_PATH_UNREADABLE,  // the card's ID, but its path was not delivered
    CARD_STEP_OPEN_FAILED,      // the open for mode failed, for the reason in error
    CARD_STEP_IDENTIFYING,      // both opens done: the identify command goes out next
    CARD_STEP_IDENTIFIED,       // the card answered text, accepted or not
};

// What the search knows at a step about the interface at index. Pointers
// are NULL until the step that delivers them, and valid only during the
// call.
struct CardSearchReport {
    CardSearchStep step;
    unsigned index;
    CardFetch fetched;
    const char *hardwareId;  // the list's first text, as the selection rule reads it
    const char *path;
    CardOpenMode mode;
    CardSystemError error;
    const char *text;        // the identification text, cut at its NUL
    int accepted;
};

typedef void (*CardSearchObserverFunction)(const CardSearchReport *report);
// Called at each step of CardInit's search when set; NULL by default.
extern CardSearchObserverFunction CardSearchObserver;

#endif
