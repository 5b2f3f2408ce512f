// SPDX-License-Identifier: MIT
#include "card_tests.h"

#include <stddef.h>

#include "card.h"
#include "card_protocol.h"

// The addresses with exactly one of the bits 0 to 5 set present fixed values.
const SequenceTest kSequenceTests[SEQUENCE_TEST_COUNT] = {
    {0x00, SEQUENCE_NO_EXPECTED},
    {0x01, 0x00}, {0x02, 0xFF}, {0x04, 0x55}, {0x08, 0xAA}, {0x10, 0x33}, {0x20, 0xEC},
};
static_assert(SEQUENCE_TEST_COUNT == 1 + CARD_RUN_FIXED_READS, "the run's fixed-value reads");

// The run under way: the hooks and the context they are given.
struct Run {
    const SequenceHooks *hooks;
    void *context;
};

static int Stops(const Run *run, int wentThrough) {
    return run->hooks->stopAfter != NULL && run->hooks->stopAfter(run->context, wentThrough);
}

// Address 0x00 gives back the last value written: every value, all 256 of
// them, even after a failure.
static SequenceOutcome WriteReadTest(const Run *run) {
    SequenceOutcome outcome = SEQUENCE_PASS;
    for (int value = 0; value <= 0xFF; value++) {
        if (Stops(run, CardWrite(0x00, value))) return SEQUENCE_NO_ANSWER;
        int read = CardRead(0x00);
        if (Stops(run, read != CARD_READ_FAILED)) return SEQUENCE_NO_ANSWER;
        // A failed read is CARD_READ_FAILED, which no byte equals: a card
        // that stopped answering fails here, it never passes.
        if (read != value) {
            run->hooks->mismatch(run->context, value, read);
            outcome = SEQUENCE_FAIL;
        }
    }
    return outcome;
}

static SequenceOutcome FixedReadTest(const Run *run, const SequenceTest *test, int *read) {
    *read = CardRead(test->address);
    if (Stops(run, *read != CARD_READ_FAILED)) return SEQUENCE_NO_ANSWER;
    return *read == test->expected ? SEQUENCE_PASS : SEQUENCE_FAIL;
}

static SequenceOutcome RunTest(const Run *run, int test, int *read) {
    *read = CARD_READ_FAILED;
    if (test == SEQUENCE_WRITE_READ) return WriteReadTest(run);
    return FixedReadTest(run, &kSequenceTests[test], read);
}

SequenceOutcome RunCardTests(const SequenceHooks *hooks, void *context) {
    const Run run = {hooks, context};
    SequenceOutcome overall = SEQUENCE_PASS;
    for (int test = 0; test < SEQUENCE_TEST_COUNT; test++) {
        if (overall == SEQUENCE_NO_ANSWER) {
            hooks->ends(context, test, SEQUENCE_NOT_RUN, CARD_READ_FAILED);
            continue;
        }
        hooks->begins(context, test);
        int read;
        SequenceOutcome outcome = RunTest(&run, test, &read);
        hooks->ends(context, test, outcome, read);
        if (outcome != SEQUENCE_PASS) overall = outcome;
    }
    return overall;
}
