// SPDX-License-Identifier: MIT
// kvt7test's front end over the sequence: the operator's French transcript,
// one message written at each step, and a key wait after each failure.
#include <stddef.h>

#include "bench_test.h"
#include "card.h"
#include "card_tests.h"
#include "console.h"

// The test at 0x01 passes with a blank before its newline, the others
// without: operators' logs and scripts written against the first program
// compare these lines byte for byte, so the blank is kept, not tidied away.
static const char *const kPassTexts[SEQUENCE_TEST_COUNT] = {"OK\n", "OK \n", "OK\n", "OK\n", "OK\n", "OK\n", "OK\n"};

static void PromptForKey(void) {
    ConsolePrint("Taper une touche ");
    WaitForKey();
}

static void PrintHeader(void *, int test) {
    if (test == SEQUENCE_WRITE_READ) {
        ConsolePrint("Test d'ecriture/lecture a l'adresse 0x00 ");
    } else {
        ConsolePrint("Test lecture a l'adresse 0x%2.2x ", kSequenceTests[test].address);
    }
}

// A read that failed is CARD_READ_FAILED (-1), which "%2.2x" prints as
// ffffffff: no byte prints so, and the operator sees at once that the card
// gave no value at all. Left as it is on purpose, not cut to two digits.
static void PrintMismatch(void *, int written, int read) {
    ConsolePrint("\nKO ; Ecriture : %2.2x Lecture : %2.2x", written, read);
}

static void PrintOutcome(void *, int test, SequenceOutcome outcome, int read) {
    if (outcome == SEQUENCE_PASS) {
        ConsolePrint("%s", kPassTexts[test]);
    } else if (test == SEQUENCE_WRITE_READ) {
        ConsolePrint("\n\n");
        PromptForKey();
    } else {
        ConsolePrint("\nKO ; Lecture : %2.2x\n\n", read);
        PromptForKey();
    }
}

// No stopAfter: kvt7test runs every test whatever the card does.
static const SequenceHooks kTranscript = {PrintHeader, PrintMismatch, PrintOutcome, NULL};

int RunBenchTest(void) {
    int result = CardInit();
    if (result != CARD_OK) {
        ConsolePrint("Initialisation incorrecte de la carte KVT7Lonx3, Erreur=%d\n", result);
        return 0;
    }
    ConsolePrint("Initialisation correcte de l'interface KVT7Lonx3\n\n");
    if (RunCardTests(&kTranscript, NULL) == SEQUENCE_PASS) ConsolePrint("\nTous les tests sont OK\n\n");
    PromptForKey();
    return 0;
}
