// SPDX-License-Identifier: MIT
// The KVT7Lonx3 card's protocol, as the card's USB descriptor and firmware
// fix it: how the card is recognised, the layout of its reports, its four
// commands, and how many reports a whole bench test exchanges. The program,
// kvt7diag, the virtual card, the bench and the test scripts take these
// facts from here (the scripts through card_protocol.sh, which the build
// writes from this file: see cmake/card_protocol.cmake).
//
// Kept apart on purpose, and not taken from here: what a test compares the
// program with. The tests' expected report bytes and transcripts are
// written out in full, and the virtual card's identification and
// fixed-value table are the card's own (vcard/card_model.cpp), so that a
// wrong value here or in the program shows as a failed test rather than
// being agreed with.
#ifndef KVT7_CARD_PROTOCOL_H
#define KVT7_CARD_PROTOCOL_H

// The card's USB vendor and product IDs, as four uppercase hexadecimal
// digits: the form of Windows' hardware IDs ("HID\VID_04D8&PID_003F").
#define CARD_VENDOR_HEX "04D8"
#define CARD_PRODUCT_HEX "003F"

// The text of a first hardware ID, from its fifth character on, that names
// the card; compared whatever the case of its letters.
#define CARD_HARDWARE_ID_MATCH "VID_" CARD_VENDOR_HEX "&PID_" CARD_PRODUCT_HEX

// What the identification text of the card's firmware begins with: the
// firmware of major version 1, whatever its minor version.
#define CARD_IDENTIFICATION_PREFIX "Kvt7Lonx3 V1."

constexpr unsigned CardHexValue(const char *digits, unsigned value = 0) {
    return *digits == '\0' ? value
                           : CardHexValue(digits + 1, value * 16 + (unsigned)(*digits <= '9' ? *digits - '0'
                                                                                             : *digits - 'A' + 10));
}
enum : unsigned {
    CARD_VENDOR_ID = CardHexValue(CARD_VENDOR_HEX),
    CARD_PRODUCT_ID = CardHexValue(CARD_PRODUCT_HEX),
};
static_assert(CARD_VENDOR_ID == 0x04D8 && CARD_PRODUCT_ID == 0x003F, "the card's IDs, read back");

// A report as handed to the system: byte 0 is the report-ID byte (always
// 0x00; the card numbers no reports), bytes 1 to 64 the report's 64 data
// bytes. A command report has the command code in byte 1 and its
// parameters from byte 2 on; a reply's data starts at byte 2 (the value
// read, or the identification text), and its byte 1 is not examined.
enum {
    CARD_REPORT_DATA_SIZE = 64,
    CARD_REPORT_SIZE = 1 + CARD_REPORT_DATA_SIZE,
    CARD_COMMAND_BYTE = 1,
    CARD_PARAMETER_BYTE = 2,
    CARD_REPLY_DATA = 2,
};

// The command codes. Identify and read answer with one reply each; write
// and B0 (whose parameters only the firmware gives a meaning) do not.
enum {
    CARD_COMMAND_IDENTIFY = 0x80,
    CARD_COMMAND_READ = 0x90,
    CARD_COMMAND_WRITE = 0xA0,
    CARD_COMMAND_B0 = 0xB0,
};

// A passing bench test, command by command: the identification, a write
// and a read-back of each of the 256 values at address 0x00, then the six
// fixed-value reads.
enum {
    CARD_RUN_WRITTEN_VALUES = 256,
    CARD_RUN_FIXED_READS = 6,
    CARD_RUN_COMMANDS = 1 + 2 * CARD_RUN_WRITTEN_VALUES + CARD_RUN_FIXED_READS,  // 519
    CARD_RUN_REPLIES = 1 + CARD_RUN_WRITTEN_VALUES + CARD_RUN_FIXED_READS,      // 263
};

#endif
