// kvt7diag's account of CardInit's search: a few lines per HID interface as
// the search examines it, then the verdict, the result kvt7test gives on
// this machine now and what to do about it.
#ifndef KVT7_DIAG_REPORT_H
#define KVT7_DIAG_REPORT_H

#include <stdio.h>

enum {
    DIAG_EXIT_ACCEPTED = 0,   // kvt7test accepts a card
    DIAG_EXIT_REFUSED = 1,    // kvt7test ends with an error code
    DIAG_EXIT_NO_ANSWER = 2,  // a card never answered its identification
};

// Starts the account on out and makes the card layer's search report to it.
void DiagBegin(FILE *out);

// Prints the verdict on CardInit's result, stops the reports and returns
// the exit status.
int DiagVerdict(int result);

#endif
