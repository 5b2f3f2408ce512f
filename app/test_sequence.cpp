// SPDX-License-Identifier: MIT
#include "test_sequence.h"

#include "card.h"
#include "card_protocol.h"
#include "console.h"

// One fixed-value read: the address, the byte a healthy card answers there, the text printed
// before the read and the text printed when they match.
struct FixedRead {
    int address;
    int expected;
    const char *header;
    const char *passText;
};

// The addresses with exactly one of the bits 0 to 5 set present fixed values.
static const FixedRead kFixedReads[] = {
    {0x01, 0x00, "Test lecture a l'adresse 0x01 ", "OK \n"},
    {0x02, 0xFF, "Test lecture a l'adresse 0x02 ", "OK\n"},
    {0x04, 0x55, "Test lecture a l'adresse 0x04 ", "OK\n"},
    {0x08, 0xAA, "Test lecture a l'adresse 0x08 ", "OK\n"},
    {0x10, 0x33, "Test lecture a l'adresse 0x10 ", "OK\n"},
    {0x20, 0xEC, "Test lecture a l'adresse 0x20 ", "OK\n"},
};
// Adding a read here without changing CARD_RUN_FIXED_READS stops the build.
static_assert(sizeof kFixedReads / sizeof kFixedReads[0] == CARD_RUN_FIXED_READS, "the run's fixed-value reads");

static void PromptForKey(void) {
    ConsolePrint("Taper une touche ");
    WaitForKey();
}

// Address 0x00 gives back the last value written: every value, all 256 of
// them, even after a failure.
static int WriteReadTest(void) {
    // passed only ever falls from 1 to 0, so all 256 values are still tried after a failure; a
    // card stuck at 0x00 prints 255 KO lines.
    int passed = 1;
    ConsolePrint("Test d'ecriture/lecture a l'adresse 0x00 ");
    for (int value = 0; value <= 0xFF; value++) {
        CardWrite(0x00, value);
        int read = CardRead(0x00);
        if (read != value) {
            // %2.2x gives at least two hex digits: 5 prints as 05.
            ConsolePrint("\nKO ; Ecriture : %2.2x Lecture : %2.2x", value, read);
            passed = 0;
        }
    }
    if (passed) {
        ConsolePrint("OK\n");
    } else {
        ConsolePrint("\n\n");
        // One key wait follows all the mismatches, not one for each.
        PromptForKey();
    }
    return passed;
}

static int FixedReadTest(const FixedRead *test) {
    ConsolePrint("%s", test->header);
    // A failed exchange gives CARD_READ_FAILED, which lies outside 0..255 and so is a mismatch.
    int read = CardRead(test->address);
    if (read != test->expected) {
        ConsolePrint("\nKO ; Lecture : %2.2x\n\n", read);
        PromptForKey();
        return 0;
    }
    ConsolePrint("%s", test->passText);
    return 1;
}

int RunTestSequence(void) {
    // A failed initialisation ends the run before any test, with no key wait.
    int result = CardInit();
    if (result != CARD_OK) {
        ConsolePrint("Initialisation incorrecte de la carte KVT7Lonx3, Erreur=%d\n", result);
        return 0;
    }
    ConsolePrint("Initialisation correcte de l'interface KVT7Lonx3\n\n");

    int allPassed = WriteReadTest();
    // &= keeps a failure while every fixed read still runs and reports.
    for (const FixedRead &test : kFixedReads) allPassed &= FixedReadTest(&test);

    if (allPassed) ConsolePrint("\nTous les tests sont OK\n\n");
    // The final wait comes whether or not the tests passed.
    PromptForKey();
    return 0;
}
