// SPDX-License-Identifier: MIT
// The card through /dev/uhid: the kernel makes a HID device of it (and a
// hidraw node, with hid-generic loaded) as if it had come in over USB.
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/uhid.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "clock.h"
#include "hidraw_sysfs_linux.h"
#include "kvt7card.h"

// How long the kernel may take to make the device after UHID_CREATE2.
enum { NODE_WAIT_MS = 10000, NODE_POLL_MS = 20 };

enum Outcome { GO_ON, STOP_OK, STOP_FAILED };

static int gUhid = -1;
// Our device's HID_UNIQ, by which its hidraw node is told from others'.
static char gUniq[64];

static int SendEvent(const struct uhid_event *event) {
    ssize_t written = write(gUhid, event, sizeof *event);
    if (written == (ssize_t)sizeof *event) return 1;
    fprintf(stderr, "kvt7card: /dev/uhid: %s\n", written < 0 ? strerror(errno) : "short write");
    return 0;
}

// An event to the kernel, all zeros but its type.
static struct uhid_event Event(__u32 type) {
    struct uhid_event event;
    memset(&event, 0, sizeof event);
    event.type = type;
    return event;
}

static int Create(const UhidCard *card) {
    struct uhid_event event = Event(UHID_CREATE2);
    struct uhid_create2_req *create = &event.u.create2;
    snprintf((char *)create->name, sizeof create->name, "kvt7card %04x:%04x", card->vendor, card->product);
    snprintf((char *)create->phys, sizeof create->phys, "kvt7card");
    snprintf(gUniq, sizeof gUniq, "kvt7card-%ld", (long)getpid());
    snprintf((char *)create->uniq, sizeof create->uniq, "%s", gUniq);
    memcpy(create->rd_data, kCardReportDescriptor, kCardReportDescriptorSize);
    create->rd_size = (unsigned short)kCardReportDescriptorSize;
    create->bus = BUS_USB;
    create->vendor = card->vendor;
    create->product = card->product;
    return SendEvent(&event);
}

static int SendInput(const unsigned char reply[CARD_MODEL_DATA_SIZE]) {
    struct uhid_event event = Event(UHID_INPUT2);
    // The whole report: the kernel drops an input report shorter than the
    // descriptor says.
    event.u.input2.size = CARD_MODEL_DATA_SIZE;
    memcpy(event.u.input2.data, reply, CARD_MODEL_DATA_SIZE);
    return SendEvent(&event);
}

static Outcome Unplug(void) {
    struct uhid_event event = Event(UHID_DESTROY);
    if (!SendEvent(&event)) return STOP_FAILED;
    printf("kvt7card: unplugged\n");
    return fflush(stdout) == 0 ? STOP_OK : STOP_FAILED;
}

static Outcome Output(const struct uhid_output_req *output) {
    unsigned char reply[CARD_MODEL_DATA_SIZE];
    size_t size = output->size < UHID_DATA_MAX ? output->size : UHID_DATA_MAX;
    switch (CardAnswer("output", output->data, size, reply)) {
    case CARD_MODEL_REPLY:
        return SendInput(reply) ? GO_ON : STOP_FAILED;
    case CARD_MODEL_UNPLUGGED:
        return Unplug();
    case CARD_MODEL_NO_REPLY:
    case CARD_MODEL_SILENT:
        break;
    }
    return GO_ON;
}

// The card has no feature reports: requests for them are logged (the host
// sent something) and refused, so that the kernel does not wait for them.
static Outcome GetReport(const struct uhid_get_report_req *request) {
    const unsigned char header[] = {request->rtype, request->rnum};
    CardLogReceived("get-report", header, sizeof header);
    struct uhid_event event = Event(UHID_GET_REPORT_REPLY);
    event.u.get_report_reply.id = request->id;
    event.u.get_report_reply.err = EIO;
    return SendEvent(&event) ? GO_ON : STOP_FAILED;
}

static Outcome SetReport(const struct uhid_set_report_req *request) {
    size_t size = request->size < UHID_DATA_MAX ? request->size : UHID_DATA_MAX;
    CardLogReceived("set-report", request->data, size);
    struct uhid_event event = Event(UHID_SET_REPORT_REPLY);
    event.u.set_report_reply.id = request->id;
    event.u.set_report_reply.err = EIO;
    return SendEvent(&event) ? GO_ON : STOP_FAILED;
}

// One event from the kernel. Start, stop, open and close need no answer.
static Outcome HandleEvent(void) {
    struct uhid_event event;
    ssize_t got = read(gUhid, &event, sizeof event);
    if (got < 0 && errno == EINTR) return GO_ON;
    if (got <= 0) {
        fprintf(stderr, "kvt7card: /dev/uhid: %s\n", got < 0 ? strerror(errno) : "end of file");
        return STOP_FAILED;
    }
    switch (event.type) {
    case UHID_OUTPUT:
        return Output(&event.u.output);
    case UHID_GET_REPORT:
        return GetReport(&event.u.get_report);
    case UHID_SET_REPORT:
        return SetReport(&event.u.set_report);
    default:
        return GO_ON;
    }
}

// The device node of our hidraw device, once it exists: the node whose
// device has our uniq, which sysfs gives as its serial, as the card layer
// reads it (a node gone, or not made yet, has none).
static int FindNode(char *node, size_t size) {
    static const char kClassDir[] = "/sys/class/hidraw";
    unsigned numbers[HIDRAW_MAX_NODES];
    int count = HidrawListNodes(kClassDir, numbers);  // -1: hidraw itself not there (yet)
    for (int i = 0; i < count; i++) {
        char serial[sizeof gUniq];
        if (!HidrawSerial(kClassDir, numbers[i], serial, sizeof serial) || strcmp(serial, gUniq) != 0) continue;
        snprintf(node, size, "/dev/hidraw%u", numbers[i]);
        if (access(node, F_OK) == 0) return 1;
    }
    return 0;
}

// UHID_CREATE2 returns before the kernel has made the device: the node is
// waited for, with the kernel's events served meanwhile.
static Outcome WaitForNode(void) {
    char node[300];
    long long deadline = ClockMonotonicUs() / 1000 + NODE_WAIT_MS;
    while (!FindNode(node, sizeof node)) {
        if (ClockMonotonicUs() / 1000 > deadline) {
            fprintf(stderr, "kvt7card: no hidraw node appeared (hid-generic loaded?)\n");
            return STOP_FAILED;
        }
        struct pollfd wait = {gUhid, POLLIN, 0};
        int ready = poll(&wait, 1, NODE_POLL_MS);
        if (ready < 0 && errno != EINTR) {
            fprintf(stderr, "kvt7card: poll: %s\n", strerror(errno));
            return STOP_FAILED;
        }
        if (ready > 0) {
            Outcome outcome = HandleEvent();
            if (outcome != GO_ON) return outcome;
        }
    }
    CardReady(node);
    return GO_ON;
}

int RunUhidCard(const UhidCard *card) {
    gUhid = open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (gUhid < 0) {
        fprintf(stderr, "kvt7card: /dev/uhid: %s\n", strerror(errno));
        return 1;
    }
    if (!Create(card)) return 1;
    Outcome outcome = WaitForNode();
    while (outcome == GO_ON) outcome = HandleEvent();
    // Closing /dev/uhid takes the device away, if it is still there.
    return outcome == STOP_OK ? 0 : 1;
}
