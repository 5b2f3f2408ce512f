// SPDX-License-Identifier: MIT
// kvt7diag's account of CardInit's search: a few lines per HID interface as
// the search examines it, then the verdict, the result kvt7test gives on
// this machine now and what to do about it.
#ifndef KVT7_DIAG_REPORT_H
#define KVT7_DIAG_REPORT_H

#include <stdio.h>

#include "card_search.h"
#include "diag_system.h"

enum {
    DIAG_EXIT_ACCEPTED = 0,   // kvt7test accepts a card
    DIAG_EXIT_REFUSED = 1,    // kvt7test ends with an error code
    DIAG_EXIT_NO_ANSWER = 2,  // a card never answered its identification
};

// Room for a card's text with every byte escaped, and the quotes.
enum { DIAG_ESCAPED_SIZE = 4 * CARD_TEXT_SIZE + 3 };

// What the verdict needs to know of the search, recorded from its reports
// as they come, whatever was printed of them. Indexes are -1 until the
// search reports what they stand for.
struct DiagSummary {
    unsigned interfacesSeen;
    int acceptedIndex;    // the card accepted
    int refusedIndex;     // the first card whose identification was refused
    char refusedText[CARD_TEXT_SIZE];  // its text; empty when it gave none
    int unreadableIndex;  // the first interface whose ID list or path was not delivered
    // The step that ended the search: a failed open, or memory missing.
    int failureIndex;
    CardOpenMode failureMode;
    CardSystemError failureError;
    DiagNodeFacts failureNode;  // what the system said of the node that would not open
};

// The open's direction as the account and the verdict say it.
const char *DiagModeText(CardOpenMode mode);

// The card's text between quotes, its unprintable bytes (and the quote and
// backslash) escaped, so that what the card answered shows whatever it is.
void DiagEscape(const char *text, char *escaped, size_t size);

// A summary of a search that has reported nothing yet.
void DiagSummaryReset(DiagSummary *summary);

// Adds what one step of the search reported.
void DiagRecord(DiagSummary *summary, const CardSearchReport *report);

// Prints the verdict on CardInit's result, read from the summary of its
// search, and returns the exit status.
int DiagPrintVerdict(FILE *out, int result, const DiagSummary *summary);

// An account under way: where it is printed, and what the verdict will
// need of the search.
struct DiagAccount {
    FILE *out;
    DiagSummary summary;
};

// Starts the account on out, then runs kvt7test's own search (CardInit's,
// with nothing else changed), telling each step; returns its result.
int DiagSearch(DiagAccount *account, FILE *out);

// Prints the verdict on the search's result and returns the exit status.
int DiagVerdict(const DiagAccount *account, int result);

#endif
