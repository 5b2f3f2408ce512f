// SPDX-License-Identifier: MIT
// The search for the card among the HID interfaces, with the settings a
// front end gives it and what it found. CardInit (card.h) is this search
// with no settings: kvt7test's. A program that explains the search
// (kvt7diag) or bounds its waits (kvt7batch) passes its own; with the
// defaults the search behaves and calls the system exactly as CardInit.
#ifndef KVT7_CARD_SEARCH_H
#define KVT7_CARD_SEARCH_H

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
    int replyTimedOut;       // at CARD_STEP_IDENTIFIED: the text is empty because the time-out passed
};

typedef void (*CardSearchObserver)(void *context, const CardSearchReport *report);

struct CardSearchSettings {
    // Only the interface at this path, as the search lists it, is examined;
    // every other is passed over without anything read of it (kvt7batch
    // --device). NULL: every interface.
    const char *path;
    // The longest wait for one reply, in milliseconds, for the
    // identification and for every exchange with the card accepted, until
    // it is let go. Negative: the read waits until the card answers, with
    // no call added to bound it (kvt7test). On Windows it decides how the
    // card is opened.
    int replyTimeoutMs;
    // Told each step of the search, with context; NULL: nobody.
    CardSearchObserver observer;
    void *context;
};

// kvt7test's: every interface, no time-out, no observer.
extern const CardSearchSettings kCardSearchDefaults;

struct CardSearchResult {
    int code;                   // CardInit's result: CARD_OK, or why no card was accepted
    CardSystemError openError;  // with CARD_OPEN_FAILED: the system's reason
    int replyTimedOut;          // the last interface examined let the time-out pass
};

// Searches, and on CARD_OK leaves the card open in the card handles, its
// replies waited for as settings say.
CardSearchResult CardSearch(const CardSearchSettings *settings);

// The paths of the present interfaces that carry the card's hardware ID, by
// the rule the search applies, each given to found with context; nothing
// is opened or sent. found returns 0 when it could not keep the path (for
// want of memory). Returns CARD_OK, CARD_NO_SETUP_LIBRARY or
// CARD_NO_MEMORY, the codes the search would give.
int CardListInterfaces(int (*found)(void *context, const char *path), void *context);

#endif
