// SPDX-License-Identifier: MIT
// One KVT7Lonx3 card as its firmware behaves, plus the faults that can be
// switched on. Portable C++ only: the Windows fixtures build it too.
#include "card_model.h"

#include <string.h>

#include "option_value.h"

enum { ADDRESS_COUNT = 256, VALUE_COUNT = 256 };

// Room for the text and its NUL in data bytes 1 to 63.
enum { IDENTIFICATION_MAX = CARD_MODEL_DATA_SIZE - CARD_MODEL_REPLY_DATA - 1 };

// The card's own identification and fixed values, written here rather than
// taken from the program or from card_protocol.h's prefix: the tests run
// the program against this card, and a card that took the program's
// values would agree with a program that had them wrong.
static const char kHealthyIdentification[] = "Kvt7Lonx3 V1.4";

// What a healthy card answers at the addresses with one of bits 0 to 5 set.
struct FixedValue {
    unsigned char address;
    unsigned char value;
};
static const FixedValue kFixedValues[] = {
    {0x01, 0x00}, {0x02, 0xFF}, {0x04, 0x55}, {0x08, 0xAA}, {0x10, 0x33}, {0x20, 0xEC},
};

// The firmware's own state.
static unsigned char gAddress0;
static unsigned char gB0[3];
static int gB0Received;
static unsigned long gExchanges;

// The faults. A value of -1 means "not set".
static int gStuck;
static int gWrongAt[ADDRESS_COUNT];
static int gBadWrite[VALUE_COUNT];
static char gIdentification[IDENTIFICATION_MAX + 1];
static long gSilentAfter;
static long gUnpluggedAfter;

// Static storage starts as zeros, which is not the healthy card: the first
// call into the model resets it unless CardModelReset already has.
static int gInitialised;

void CardModelReset(void) {
    gInitialised = 1;
    gAddress0 = 0;
    memset(gB0, 0, sizeof gB0);
    gB0Received = 0;
    gExchanges = 0;
    gStuck = -1;
    for (int &wrong : gWrongAt) wrong = -1;
    for (int &bad : gBadWrite) bad = -1;
    strcpy(gIdentification, kHealthyIdentification);
    gSilentAfter = -1;
    gUnpluggedAfter = -1;
}

static void EnsureInitialised(void) {
    if (!gInitialised) CardModelReset();
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A byte in hex ("5", "ec", "0xEC") at *text; moves *text past it.
// Returns -1 when there is none.
static int ParseByte(const char **text) {
    const char *p = *text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) p += 2;
    int value = 0;
    int digits = 0;
    while (HexDigit(*p) >= 0) {
        if (++digits > 2) return -1;
        value = value * 16 + HexDigit(*p++);
    }
    if (digits == 0) return -1;
    *text = p;
    return value;
}

static int ParseWholeByte(const char *text) {
    int value = ParseByte(&text);
    return *text == '\0' ? value : -1;
}

// "AA:VV": two hex bytes. Returns nonzero when well formed.
static int ParseBytePair(const char *text, int *first, int *second) {
    *first = ParseByte(&text);
    if (*first < 0 || *text++ != ':') return 0;
    *second = ParseWholeByte(text);
    return *second >= 0;
}

// A count of exchanges, in decimal: it is a count, not a card value.
static long ParseCount(const char *text) {
    long count = 0;
    if (*text == '\0') return -1;
    for (; *text != '\0'; text++) {
        if (*text < '0' || *text > '9') return -1;
        if (count > 100000000L) return -1;
        count = count * 10 + (*text - '0');
    }
    return count;
}

static int SetStuck(const char *value) {
    gStuck = ParseWholeByte(value);
    return gStuck >= 0;
}

static int SetWrongAt(const char *value) {
    int address, read;
    if (!ParseBytePair(value, &address, &read)) return 0;
    gWrongAt[address] = read;
    return 1;
}

// "VV" reads back VV with bit 0 flipped; "VV:RR" reads back RR.
static int SetBadWrite(const char *value) {
    int written = ParseByte(&value);
    if (written < 0) return 0;
    int read = written ^ 0x01;
    if (*value == ':') {
        value++;
        read = ParseWholeByte(value);
    } else if (*value != '\0') {
        return 0;
    }
    if (read < 0 || read == written) return 0;
    gBadWrite[written] = read;
    return 1;
}

static int SetIdentification(const char *value) {
    if (strlen(value) > IDENTIFICATION_MAX) return 0;
    strcpy(gIdentification, value);
    return 1;
}

static int SetCount(const char *value, long *count) {
    long parsed = ParseCount(value);
    if (parsed < 0) return 0;
    *count = parsed;
    return 1;
}

int CardModelOption(const char *option) {
    EnsureInitialised();
    const char *value;
    if ((value = OptionValue(option, "--stuck"))) return SetStuck(value);
    if ((value = OptionValue(option, "--wrong"))) return SetWrongAt(value);
    if ((value = OptionValue(option, "--bad-write"))) return SetBadWrite(value);
    if ((value = OptionValue(option, "--ident"))) return SetIdentification(value);
    if ((value = OptionValue(option, "--silent-after"))) return SetCount(value, &gSilentAfter);
    if ((value = OptionValue(option, "--unplug-after"))) return SetCount(value, &gUnpluggedAfter);
    return 0;
}

const char *CardModelUsage(void) {
    return "  --stuck=VV          every address reads VV\n"
           "  --wrong=AA:VV       address AA reads VV (may be repeated)\n"
           "  --bad-write=VV[:RR] VV written at 0x00 reads back RR, by default VV\n"
           "                      with bit 0 flipped (may be repeated)\n"
           "  --ident=TEXT        identify as TEXT instead of \"Kvt7Lonx3 V1.4\"\n"
           "                      (at most 62 characters)\n"
           "  --silent-after=N    stop answering after N exchanges\n"
           "  --unplug-after=N    be unplugged after N exchanges\n"
           "  Values VV, RR and addresses AA are hex bytes; N is decimal.\n"
           "  Where faults overlap, --wrong wins over --stuck, and --stuck\n"
           "  over --bad-write.\n";
}

static int HealthyValue(int address) {
    if (address == 0x00) return gAddress0;
    for (const FixedValue &fixed : kFixedValues) {
        if (fixed.address == address) return fixed.value;
    }
    return 0x00;
}

static int ValueAt(int address) {
    if (gWrongAt[address] >= 0) return gWrongAt[address];
    if (gStuck >= 0) return gStuck;
    if (address == 0x00 && gBadWrite[gAddress0] >= 0) return gBadWrite[gAddress0];
    return HealthyValue(address);
}

// Counts the exchange and says whether the card still takes part in it.
static CardModelAnswer Presence(void) {
    unsigned long before = gExchanges++;
    if (gUnpluggedAfter >= 0 && before >= (unsigned long)gUnpluggedAfter) return CARD_MODEL_UNPLUGGED;
    if (gSilentAfter >= 0 && before >= (unsigned long)gSilentAfter) return CARD_MODEL_SILENT;
    return CARD_MODEL_REPLY;
}

CardModelAnswer CardModelCommand(const unsigned char command[CARD_MODEL_DATA_SIZE],
                                 unsigned char reply[CARD_MODEL_DATA_SIZE]) {
    EnsureInitialised();
    CardModelAnswer presence = Presence();
    if (presence != CARD_MODEL_REPLY) return presence;

    memset(reply, 0, CARD_MODEL_DATA_SIZE);
    const unsigned char *parameters = command + CARD_MODEL_PARAMETERS;
    unsigned char *data = reply + CARD_MODEL_REPLY_DATA;
    // The reply's first byte, which the host does not examine, echoes the
    // command.
    reply[CARD_MODEL_COMMAND] = command[CARD_MODEL_COMMAND];
    switch (command[CARD_MODEL_COMMAND]) {
    case CARD_COMMAND_IDENTIFY:
        memcpy(data, gIdentification, strlen(gIdentification) + 1);
        return CARD_MODEL_REPLY;
    case CARD_COMMAND_READ:
        data[0] = (unsigned char)ValueAt(parameters[0]);
        return CARD_MODEL_REPLY;
    case CARD_COMMAND_WRITE:
        if (parameters[0] == 0x00) gAddress0 = parameters[1];
        return CARD_MODEL_NO_REPLY;
    case CARD_COMMAND_B0:
        memcpy(gB0, parameters, sizeof gB0);
        gB0Received = 1;
        return CARD_MODEL_NO_REPLY;
    default:
        return CARD_MODEL_NO_REPLY;
    }
}

int CardModelLastB0(unsigned char parameters[3]) {
    EnsureInitialised();
    memcpy(parameters, gB0, sizeof gB0);
    return gB0Received;
}
