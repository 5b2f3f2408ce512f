// SPDX-License-Identifier: MIT
#include "exchanges.h"

#include <stdio.h>
#include <string.h>

// The replies come without their report-ID byte: the value read, and the
// identification text, start a byte earlier than in a whole report.
enum { REPLY_VALUE = CARD_REPLY_DATA - 1 };

static const char kIdentificationPrefix[] = CARD_IDENTIFICATION_PREFIX;

// The values a healthy card answers, which the bench checks on each run so
// that a figure is never taken from a card or a program that misbehaved:
// a check of its own, as the tests' expected values are.
struct FixedRead {
    unsigned char address;
    unsigned char value;
};
static const FixedRead kFixedReads[] = {
    {0x01, 0x00}, {0x02, 0xFF}, {0x04, 0x55}, {0x08, 0xAA}, {0x10, 0x33}, {0x20, 0xEC},
};
static_assert(sizeof kFixedReads / sizeof kFixedReads[0] == CARD_RUN_FIXED_READS, "the run's fixed-value reads");

static int Command(const BenchTransport *transport, int command, int address, int value) {
    unsigned char report[BENCH_REPORT_SIZE] = {0, (unsigned char)command, (unsigned char)address, (unsigned char)value};
    return transport->send(report);
}

static int Ask(const BenchTransport *transport, int command, int address, unsigned char reply[BENCH_REPLY_SIZE]) {
    return Command(transport, command, address, 0) && transport->receive(reply);
}

// Reads address and compares with expected; 0 when they agree.
static int CheckRead(const BenchTransport *transport, int address, int expected) {
    unsigned char reply[BENCH_REPLY_SIZE];
    if (!Ask(transport, CARD_COMMAND_READ, address, reply)) {
        fprintf(stderr, "bench: reading address %02x: no reply\n", address);
        return 1;
    }
    if (reply[REPLY_VALUE] == expected) return 0;
    fprintf(stderr, "bench: address %02x read %02x, expected %02x\n", address, reply[REPLY_VALUE], expected);
    return 1;
}

static int CheckIdentification(const BenchTransport *transport) {
    unsigned char reply[BENCH_REPLY_SIZE];
    size_t length = sizeof kIdentificationPrefix - 1;
    if (Ask(transport, CARD_COMMAND_IDENTIFY, 0, reply) &&
        memcmp(reply + REPLY_VALUE, kIdentificationPrefix, length) == 0) {
        return 0;
    }
    fprintf(stderr, "bench: no KVT7Lonx3 V1 identification\n");
    return 1;
}

int RunBenchExchanges(const BenchTransport *transport) {
    if (CheckIdentification(transport) != 0) return 1;
    for (int value = 0; value < CARD_RUN_WRITTEN_VALUES; value++) {
        if (!Command(transport, CARD_COMMAND_WRITE, 0x00, value)) {
            fprintf(stderr, "bench: writing %02x: not sent\n", value);
            return 1;
        }
        if (CheckRead(transport, 0x00, value) != 0) return 1;
    }
    for (const FixedRead &read : kFixedReads) {
        if (CheckRead(transport, read.address, read.value) != 0) return 1;
    }
    return 0;
}
