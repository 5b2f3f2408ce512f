// SPDX-License-Identifier: MIT
#ifndef KVT7_CARD_TESTS_H
#define KVT7_CARD_TESTS_H

// The seven tests of a card, in the order they run: the write and read-back
// of every value at 0x00 (test 0), then the six fixed-value reads. Written
// once and run by every front end: kvt7test prints its transcript and waits
// for keys, kvt7batch keeps a record, both through the hooks below.
enum { SEQUENCE_TEST_COUNT = 7, SEQUENCE_WRITE_READ = 0 };

struct SequenceTest {
    int address;
    int expected;  // the fixed value; SEQUENCE_NO_EXPECTED for the test at 0x00
};
enum { SEQUENCE_NO_EXPECTED = -1 };
extern const SequenceTest kSequenceTests[SEQUENCE_TEST_COUNT];

enum SequenceOutcome {
    SEQUENCE_PASS,
    SEQUENCE_FAIL,
    SEQUENCE_NO_ANSWER,  // the run was ended during this test (stopAfter)
    SEQUENCE_NOT_RUN,    // after such an end
};

// Called at the moments kvt7test prints, so that its transcript goes out
// message by message as the card answers. Each is given the context that
// RunCardTests was given.
struct SequenceHooks {
    void (*begins)(void *context, int test);
    // Address 0x00 gave back read after written; the test goes on.
    void (*mismatch)(void *context, int written, int read);
    // read is the fixed read's value (CARD_READ_FAILED when the exchange
    // failed); for test 0 it is not used.
    void (*ends)(void *context, int test, SequenceOutcome outcome, int read);
    // Asked after each exchange with whether it went through (the command
    // written, and its reply read where it has one): nonzero ends the run
    // there. NULL (kvt7test): every test runs whatever the card does, and
    // a failed read counts as the value CARD_READ_FAILED.
    int (*stopAfter)(void *context, int wentThrough);
};

// Runs the seven tests on the card that CardInit accepted. Returns
// SEQUENCE_PASS when all passed, SEQUENCE_FAIL when one failed and the run
// went to its end, SEQUENCE_NO_ANSWER when stopAfter ended it (the tests
// after the one under way are then told as SEQUENCE_NOT_RUN).
SequenceOutcome RunCardTests(const SequenceHooks *hooks, void *context);

#endif
