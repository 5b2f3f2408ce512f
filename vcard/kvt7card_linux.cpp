// SPDX-License-Identifier: MIT
// kvt7card: makes a KVT7Lonx3 card appear to this machine's kernel, so that
// the real kvt7test finds it under /sys/class/hidraw. Root is needed for
// /dev/uhid and for a gadget's /dev/hidgN.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "clock.h"
#include "kvt7card.h"
#include "option_value.h"

const unsigned char kCardReportDescriptor[] = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor-defined 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8 bits)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x01,        //   Usage (1)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x01,        //   Usage (1)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};
const size_t kCardReportDescriptorSize = sizeof kCardReportDescriptor;

static int gLogFd = STDERR_FILENO;
static int gLogFailed;
// Each log line starts with the time it was received (--log-times), so that
// the logs of several cards show how their exchanges overlapped.
static int gLogTimes;
// How long the card takes to answer a command that has a reply
// (--reply-delay): a full-speed USB card answers in the next 1 ms frame,
// where uhid and dummy_hcd answer at once.
static long gReplyDelayMs;

static void WaitReplyDelay(void) {
    struct timespec left = {gReplyDelayMs / 1000, gReplyDelayMs % 1000 * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void CardLogReceived(const char *what, const unsigned char *data, size_t size) {
    // One write per line, so that a log read while the card runs (or after
    // it was killed) never holds half a report.
    char line[64 + 3 * 4096];
    size_t length = 0;
    if (gLogTimes) length = (size_t)snprintf(line, sizeof line, "%lld ", ClockMonotonicUs());
    length += (size_t)snprintf(line + length, sizeof line - length, "%s", what);
    for (size_t i = 0; i < size && length + 4 < sizeof line; i++) {
        length += (size_t)snprintf(line + length, sizeof line - length, " %02x", data[i]);
    }
    line[length++] = '\n';
    if (write(gLogFd, line, length) != (ssize_t)length && !gLogFailed) {
        gLogFailed = 1;
        fprintf(stderr, "kvt7card: cannot write the log: %s\n", strerror(errno));
    }
}

CardModelAnswer CardAnswer(const char *what, const unsigned char *data, size_t size,
                           unsigned char reply[CARD_MODEL_DATA_SIZE]) {
    CardLogReceived(what, data, size);
    // uhid hands over what the host wrote, report-ID byte (0x00) first; the
    // USB route strips it, as the card's own USB interface does.
    if (size == CARD_MODEL_DATA_SIZE + 1) {
        data++;
        size--;
    }
    unsigned char command[CARD_MODEL_DATA_SIZE] = {0};
    memcpy(command, data, size < sizeof command ? size : sizeof command);
    CardModelAnswer answer = CardModelCommand(command, reply);
    if (answer == CARD_MODEL_REPLY && gReplyDelayMs > 0) WaitReplyDelay();
    return answer;
}

void CardReady(const char *node) {
    printf("kvt7card: ready %s\n", node);
    if (fflush(stdout) != 0) fprintf(stderr, "kvt7card: cannot write the ready line: %s\n", strerror(errno));
}

static void Usage(FILE *out) {
    fprintf(out,
            "usage: kvt7card --uhid [--vendor=HEX] [--product=HEX] [options] [faults]\n"
            "       kvt7card --hidg=/dev/hidgN [--udc=NAME] [options] [faults]\n"
            "       kvt7card --descriptor\n"
            "  --uhid              the card through /dev/uhid (vendor " CARD_VENDOR_HEX ", product\n"
            "                      " CARD_PRODUCT_HEX " unless given)\n"
            "  --hidg=NODE         the card behind a USB gadget's f_hid function; its\n"
            "                      IDs are the gadget's (see usb-gadget.sh)\n"
            "  --udc=NAME          the gadget's UDC, disconnected when the card is unplugged\n"
            "  --log=FILE          log each report received there instead of stderr\n"
            "  --log-times         start each log line with the microseconds of\n"
            "                      CLOCK_MONOTONIC when the report was received\n"
            "  --reply-delay=MS    answer a command that has a reply MS milliseconds\n"
            "                      late (0 to 10000), as a USB card's frames do\n"
            "  --descriptor        write the report descriptor to stdout and stop\n"
            "faults:\n%s",
            CardModelUsage());
}

// A whole number in base, 0 to most, without a sign. Returns -1 when it is
// not one.
static long ParseNumber(const char *text, int base, long most) {
    char *end;
    errno = 0;
    long value = strtol(text, &end, base);
    if (errno != 0 || end == text || *end != '\0' || *text == '-' || *text == '+' || value > most) return -1;
    return value;
}

// A USB ID in hex, with or without 0x.
static long ParseUsbId(const char *text) { return ParseNumber(text, 16, 0xFFFF); }

// Milliseconds in decimal, 0 to 10 s.
static long ParseDelayMs(const char *text) { return ParseNumber(text, 10, 10000); }

static int OpenLog(const char *path) {
    gLogFd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (gLogFd >= 0) return 1;
    fprintf(stderr, "kvt7card: %s: %s\n", path, strerror(errno));
    return 0;
}

static int WriteDescriptor(void) {
    if (write(STDOUT_FILENO, kCardReportDescriptor, kCardReportDescriptorSize) ==
        (ssize_t)kCardReportDescriptorSize) {
        return 0;
    }
    fprintf(stderr, "kvt7card: cannot write the descriptor: %s\n", strerror(errno));
    return 1;
}

struct Options {
    int uhid;
    const char *hidg;
    const char *udc;
    const char *log;
    long vendor;
    long product;
};

// Returns nonzero when option was one of ours, or a fault the model took.
static int TakeOption(const char *option, Options *options) {
    const char *value;
    if (strcmp(option, "--uhid") == 0) {
        options->uhid = 1;
    } else if ((value = OptionValue(option, "--hidg"))) {
        options->hidg = value;
    } else if ((value = OptionValue(option, "--udc"))) {
        options->udc = value;
    } else if ((value = OptionValue(option, "--log"))) {
        options->log = value;
    } else if (strcmp(option, "--log-times") == 0) {
        gLogTimes = 1;
    } else if ((value = OptionValue(option, "--reply-delay"))) {
        return (gReplyDelayMs = ParseDelayMs(value)) >= 0;
    } else if ((value = OptionValue(option, "--vendor"))) {
        return (options->vendor = ParseUsbId(value)) >= 0;
    } else if ((value = OptionValue(option, "--product"))) {
        return (options->product = ParseUsbId(value)) >= 0;
    } else {
        return CardModelOption(option);
    }
    return 1;
}

int main(int argc, char **argv) {
    Options options = {0, NULL, NULL, NULL, CARD_VENDOR_ID, CARD_PRODUCT_ID};
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0) {
            Usage(stdout);
            return 0;
        }
        if (strcmp(argv[i], "--descriptor") == 0) return WriteDescriptor();
        if (!TakeOption(argv[i], &options)) {
            fprintf(stderr, "kvt7card: bad option: %s\n", argv[i]);
            Usage(stderr);
            return 2;
        }
    }
    if (options.uhid == (options.hidg != NULL)) {
        fprintf(stderr, "kvt7card: give either --uhid or --hidg=NODE\n");
        Usage(stderr);
        return 2;
    }
    if (options.log && !OpenLog(options.log)) return 1;
    if (options.hidg) return RunHidgCard(options.hidg, options.udc);
    UhidCard card = {(unsigned)options.vendor, (unsigned)options.product};
    return RunUhidCard(&card);
}
