// SPDX-License-Identifier: MIT
// The KVT7Lonx3 card as the test program sees it: find it, then read and
// write its bytes. Everything that touches the system stays behind this header.
#ifndef KVT7_CARD_H
#define KVT7_CARD_H

// Results of CardInit. There is no -2, and none must be made: the numbers
// are those the program has always printed ("Erreur=N"), which operators,
// bench scripts and kvt7diag's verdicts know by their values.
enum {
    CARD_OK = 0,
    CARD_NOT_FOUND = -1,         // no accepted card among the HID interfaces
    CARD_NO_SETUP_LIBRARY = -3,  // the system cannot list HID interfaces
    CARD_NO_MEMORY = -4,
    CARD_OPEN_FAILED = -5,       // the card's interface could not be opened
};

// What CardRead returns when the exchange with the card failed. It lies
// outside 0..255 so that it can never equal a value a test expects.
enum { CARD_READ_FAILED = -1 };

// Size of the caller's buffer for CardIdentify.
enum { CARD_TEXT_SIZE = 128 };

// The search with no settings: every interface, replies waited for as long
// as they take (card_search.h has the search with settings).
int CardInit(void);

// Lets the card go: the handles CardInit opened are closed (nothing when
// none is open), so that the next CardInit opens it afresh.
void CardRelease(void);

// Nonzero when the last read of a reply ended because the time-out the
// search was given (card_search.h) passed; never without one.
int CardReplyTimedOut(void);

// Fills text with the card's identification, always NUL-terminated; empty
// when the exchange failed.
void CardIdentify(char text[CARD_TEXT_SIZE]);

// The byte at address (low 8 bits used), 0..255, or CARD_READ_FAILED.
int CardRead(int address);

// Nonzero when the command reached the system.
int CardWrite(int address, int value);
int CardSendB0(int first, int second, int third);

#endif
