// SPDX-License-Identifier: MIT
// The system under the card code, simulated: one HID interface whose device
// is the card model. Reports go to the model as a HID class driver would
// hand them over; replies queue up until read, as input reports do.
#include "card_bus_sim.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "card_model.h"
#include "card_system.h"

// The card's IDs as Windows lists them: with its revision first.
static const char kHardwareIds[] = "HID\\" CARD_HARDWARE_ID_MATCH "&REV_0100\0HID\\" CARD_HARDWARE_ID_MATCH "\0";
static const char kPath[] = "sim:hidraw0";

// The handle values given out; the simulation never passes them to a system.
enum { SIM_WRITE_HANDLE = 1, SIM_READ_HANDLE = 2 };

// Input reports the card has sent and the host has not read yet; a HID
// driver keeps a bounded queue and drops the oldest when it overflows.
enum { QUEUE_SIZE = 64 };
static unsigned char gQueue[QUEUE_SIZE][CARD_MODEL_DATA_SIZE];
static unsigned gQueueFirst;
static unsigned gQueueCount;

static int gCardPresent = 1;
static int gUnplugged;
static int gWriteOpen;
static int gReadOpen;
static CardSystemError gOpenDenied;

void CardBusSimDenyOpen(CardSystemError error) {
    gOpenDenied = error;
}

void CardBusSimReset(int cardPresent) {
    gCardPresent = cardPresent;
    gOpenDenied = 0;
    gUnplugged = 0;
    gWriteOpen = 0;
    gReadOpen = 0;
    gQueueFirst = 0;
    gQueueCount = 0;
}

static CardHandle SimHandle(int value) { return (CardHandle)(intptr_t)value; }

static int OnBus(void) { return gCardPresent && !gUnplugged; }

int CardInterfacesLoad(void) { return CARD_OK; }
void CardInterfacesBegin(void) {}
void CardInterfacesEnd(void) {}

int CardInterfaceExists(unsigned index) { return index == 0 && OnBus(); }

CardFetch CardInterfaceHardwareIds(unsigned index, const char **list, size_t *size) {
    if (!CardInterfaceExists(index)) return CARD_FETCH_FAILED;
    *list = kHardwareIds;
    *size = sizeof kHardwareIds;
    return CARD_FETCHED;
}

CardFetch CardInterfacePath(unsigned index, const char **path) {
    if (!CardInterfaceExists(index)) return CARD_FETCH_FAILED;
    *path = kPath;
    return CARD_FETCHED;
}

// The simulated card sits in the first socket of bus 1.
CardFetch CardInterfacePort(unsigned index, const char **port) {
    if (!CardInterfaceExists(index)) return CARD_FETCH_FAILED;
    *port = "1-1";
    return CARD_FETCHED;
}

int CardSystemOpen(const char *path, CardOpenMode mode, int, CardHandle *handle, CardSystemError *error) {
    // An open fails as a node's would: missing, or denied.
    *error = !OnBus() || strcmp(path, kPath) != 0 ? ENOENT : gOpenDenied;
    if (*error != 0) {
        *handle = CARD_INVALID_HANDLE;
        return 0;
    }
    int writing = mode == CARD_FOR_WRITING;
    (writing ? gWriteOpen : gReadOpen) = 1;
    *handle = SimHandle(writing ? SIM_WRITE_HANDLE : SIM_READ_HANDLE);
    return 1;
}

void CardSystemClose(CardHandle *handle) {
    if (*handle == SimHandle(SIM_WRITE_HANDLE)) gWriteOpen = 0;
    if (*handle == SimHandle(SIM_READ_HANDLE)) gReadOpen = 0;
    *handle = CARD_INVALID_HANDLE;
}

static void Enqueue(const unsigned char reply[CARD_MODEL_DATA_SIZE]) {
    if (gQueueCount == QUEUE_SIZE) {
        gQueueFirst = (gQueueFirst + 1) % QUEUE_SIZE;
        gQueueCount--;
    }
    memcpy(gQueue[(gQueueFirst + gQueueCount) % QUEUE_SIZE], reply, CARD_MODEL_DATA_SIZE);
    gQueueCount++;
}

// A transfer on a handle that is not the one opened for it fails, as it
// would on a closed or wrongly opened file.
int CardSystemWrite(const CardReport report) {
    if (!OnBus() || !gWriteOpen || CardWriteHandle != SimHandle(SIM_WRITE_HANDLE)) return 0;
    unsigned char reply[CARD_MODEL_DATA_SIZE];
    switch (CardModelCommand(report + 1, reply)) {
    case CARD_MODEL_REPLY:
        Enqueue(reply);
        return 1;
    case CARD_MODEL_UNPLUGGED:
        gUnplugged = 1;
        return 0;
    default:
        return 1;
    }
}

// No reply ever comes from a card that has stopped answering; the read has
// no time-out, so it waits for good, and only a signal ends the program.
static void WaitForever(void) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// With a time-out (kvt7batch) the simulated time passes at once: the read
// fails as the time-out's would.
int CardSystemRead(CardReport reply, int timeoutMs, int *timedOut) {
    *timedOut = 0;
    if (!OnBus() || !gReadOpen || CardReadHandle != SimHandle(SIM_READ_HANDLE)) return 0;
    if (gQueueCount == 0 && timeoutMs >= 0) {
        *timedOut = 1;
        return 0;
    }
    if (gQueueCount == 0) WaitForever();
    memcpy(reply + 1, gQueue[gQueueFirst], CARD_MODEL_DATA_SIZE);
    gQueueFirst = (gQueueFirst + 1) % QUEUE_SIZE;
    gQueueCount--;
    return 1;
}
