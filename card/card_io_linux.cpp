// SPDX-License-Identifier: MIT
// Reports travel through a hidraw node, opened twice: once write-only for the
// commands, once read-only for the replies. One O_RDWR descriptor would
// carry both, but the two opens are the search's on every system (see
// OpenBoth in card_search.cpp): a node the user may write and not read, or
// the reverse, is refused here as on Windows.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "card_system.h"

// A reply's wait is bounded by poll on any descriptor: the time-out changes
// nothing of the open.
int CardSystemOpen(const char *path, CardOpenMode mode, int, CardHandle *handle, CardSystemError *error) {
    int flags = (mode == CARD_FOR_WRITING ? O_WRONLY : O_RDONLY) | O_CLOEXEC;
    *handle = open(path, flags);
    *error = *handle >= 0 ? 0 : errno;
    return *handle >= 0;
}

void CardSystemClose(CardHandle *handle) {
    if (*handle >= 0) close(*handle);
    *handle = CARD_INVALID_HANDLE;
}

// hidraw takes the report-ID byte first and, for a device without numbered
// reports, strips it before the report goes out: all 65 bytes are written.
int CardSystemWrite(const CardReport report) {
    ssize_t written;
    do {
        written = write(CardWriteHandle, report, CARD_REPORT_SIZE);
    } while (written < 0 && errno == EINTR);
    return written == CARD_REPORT_SIZE;
}

// One wait for the reply, bounded: poll says when it is there, or that the
// card is gone (the read that follows then fails). A signal that interrupts
// the wait ends it as a failed exchange, without a second wait: the front
// end that caught the signal decides what comes next.
static int ReplyArrives(int timeoutMs, int *timedOut) {
    struct pollfd card = {CardReadHandle, POLLIN, 0};
    int ready = poll(&card, 1, timeoutMs);
    *timedOut = ready == 0;
    return ready > 0;
}

// Without a time-out (kvt7test) the read is the only call: the reply read
// waits for ever, as the program always has, one write and one read per
// exchange; an operator ends a card that hangs with Ctrl+C, and a poll
// before each read would double the calls of every exchange.
//
// hidraw delivers an unnumbered input report without its report-ID byte, so
// the 64 data bytes land from byte 1 on and keep their numbers. The read asks
// for the whole report: hidraw drops whatever part of a report does not fit.
// Anything shorter than a whole report is no answer from the card.
int CardSystemRead(CardReport reply, int timeoutMs, int *timedOut) {
    *timedOut = 0;
    if (timeoutMs >= 0 && !ReplyArrives(timeoutMs, timedOut)) return 0;
    ssize_t got;
    do {
        got = read(CardReadHandle, reply + 1, CARD_REPORT_SIZE - 1);
    } while (got < 0 && errno == EINTR);
    return got == CARD_REPORT_SIZE - 1;
}
