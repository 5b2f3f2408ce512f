// SPDX-License-Identifier: MIT
// The card's replies are outside input: whatever a card (or something posing
// as one) answers to the identification and read commands, the text stays
// NUL-terminated inside the caller's buffer and the value read is a byte or
// CARD_READ_FAILED.
//
// Input: a byte of flags (bit 0: the write fails, bit 1: the read fails), a
// byte giving the address to read, then the reply's 64 data bytes (missing
// ones are zeros).
#include <string.h>

#include <vector>

#include "card_rules.h"
#include "card_system.h"
#include "check.h"

static bool gWriteFails, gReadFails;
static unsigned char gReplyData[CARD_REPORT_SIZE - 1];
static CardReport gLastWritten;
static int gReads;

int CardSystemWrite(const CardReport report) {
    memcpy(gLastWritten, report, CARD_REPORT_SIZE);
    return !gWriteFails;
}

int CardSystemRead(CardReport reply, int, int *timedOut) {
    gReads++;
    *timedOut = 0;
    if (gReadFails) return 0;
    memcpy(reply + 1, gReplyData, sizeof gReplyData);
    return 1;
}

static bool ExchangeFails(void) { return gWriteFails || gReadFails; }

static void CheckIdentify(void) {
    std::vector<char> text(CARD_TEXT_SIZE, 'X');
    CardIdentify(text.data());
    FUZZ_CHECK(gLastWritten[0] == 0x00 && gLastWritten[1] == 0x80);

    size_t length = strnlen(text.data(), CARD_TEXT_SIZE);
    FUZZ_CHECK(length < CARD_TEXT_SIZE);
    if (ExchangeFails()) {
        FUZZ_CHECK(length == 0);
        return;
    }
    // Reply bytes 2 to 64 are data bytes 1 to 63.
    size_t available = sizeof gReplyData - 1;
    size_t expected = strnlen((const char *)gReplyData + 1, available);
    FUZZ_CHECK(length == expected);
    FUZZ_CHECK(memcmp(text.data(), gReplyData + 1, length) == 0);

    bool matches = length >= 13 && memcmp(text.data(), "Kvt7Lonx3 V1.", 13) == 0;
    FUZZ_CHECK(!CardIdentificationMatches(text.data()) == !matches);
}

static void CheckRead(int address) {
    int value = CardRead(address);
    FUZZ_CHECK(gLastWritten[0] == 0x00 && gLastWritten[1] == 0x90 && gLastWritten[2] == (address & 0xFF));
    if (ExchangeFails()) {
        FUZZ_CHECK(value == CARD_READ_FAILED);
    } else {
        FUZZ_CHECK(value == gReplyData[1]);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    gWriteFails = data[0] & 1;
    gReadFails = data[0] & 2;
    int address = data[1] | (data[0] & 0xF0) << 4;  // high bits must be dropped
    memset(gReplyData, 0, sizeof gReplyData);
    memcpy(gReplyData, data + 2, size - 2 < sizeof gReplyData ? size - 2 : sizeof gReplyData);

    gReads = 0;
    CheckIdentify();
    CheckRead(address);
    // After a failed write no reply will ever come: a read would wait for good.
    FUZZ_CHECK(gReads == (gWriteFails ? 0 : 2));
    return 0;
}
