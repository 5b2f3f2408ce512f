// SPDX-License-Identifier: MIT
// The card behind a USB gadget's f_hid function (/dev/hidgN): the host sees
// a real USB device, with the IDs and bcdDevice of the gadget's set-up. Each
// read gives one output report the host sent, without a report-ID byte;
// each write sends one input report.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "kvt7card.h"

static int gHidg = -1;

// As if the cable were pulled: the UDC drops its pull-up and the host sees
// the device go.
static int Unplug(const char *udc) {
    if (udc == NULL) {
        fprintf(stderr, "kvt7card: unplugged, but no --udc to disconnect\n");
        return 1;
    }
    char path[300];
    snprintf(path, sizeof path, "/sys/class/udc/%s/soft_connect", udc);
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "kvt7card: %s: %s\n", path, strerror(errno));
        return 1;
    }
    static const char kDisconnect[] = "disconnect";
    ssize_t written = write(fd, kDisconnect, strlen(kDisconnect));
    int closed = close(fd);
    if (written != (ssize_t)strlen(kDisconnect) || closed != 0) {
        fprintf(stderr, "kvt7card: %s: %s\n", path, strerror(errno));
        return 1;
    }
    printf("kvt7card: unplugged\n");
    return fflush(stdout) == 0 ? 0 : 1;
}

static int SendInput(const unsigned char reply[CARD_MODEL_DATA_SIZE]) {
    ssize_t written;
    do {
        written = write(gHidg, reply, CARD_MODEL_DATA_SIZE);
    } while (written < 0 && errno == EINTR);
    if (written == CARD_MODEL_DATA_SIZE) return 1;
    fprintf(stderr, "kvt7card: writing a report: %s\n", written < 0 ? strerror(errno) : "short write");
    return 0;
}

int RunHidgCard(const char *node, const char *udc) {
    gHidg = open(node, O_RDWR | O_CLOEXEC);
    if (gHidg < 0) {
        fprintf(stderr, "kvt7card: %s: %s\n", node, strerror(errno));
        return 1;
    }
    CardReady(node);
    for (;;) {
        unsigned char report[CARD_MODEL_DATA_SIZE + 1];
        ssize_t got = read(gHidg, report, sizeof report);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            fprintf(stderr, "kvt7card: reading %s: %s\n", node, got < 0 ? strerror(errno) : "end of file");
            return 1;
        }
        unsigned char reply[CARD_MODEL_DATA_SIZE];
        switch (CardAnswer("output", report, (size_t)got, reply)) {
        case CARD_MODEL_REPLY:
            if (!SendInput(reply)) return 1;
            break;
        case CARD_MODEL_UNPLUGGED:
            return Unplug(udc);
        case CARD_MODEL_NO_REPLY:
        case CARD_MODEL_SILENT:
            break;
        }
    }
}
