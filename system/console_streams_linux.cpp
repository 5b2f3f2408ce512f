// SPDX-License-Identifier: MIT
// The standard streams on Linux: always open, and standard output written
// whole with write(2) itself, past stdio's buffer.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "console.h"
#include "console_streams_linux.h"

// A descriptor that takes nothing: the read end of a pipe whose write end
// is closed reads as empty and refuses every write. Only for a system
// without /dev/null (a bare chroot).
static int OpenNothing(void) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    if (close(ends[1]) != 0) {
        close(ends[0]);
        return -1;
    }
    return ends[0];
}

// open() and pipe() give the lowest descriptor free: filled in order from 0,
// a closed standard descriptor is the one they give.
int ConsoleOpenStandardStreams(void) {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int opened = open("/dev/null", O_RDWR);
        if (opened < 0) opened = OpenNothing();
        if (opened != fd) {
            if (opened >= 0) close(opened);
            return -1;
        }
    }
    return 0;
}

// Standard output may be a terminal, pipe or file left non-blocking by the
// program that shares it: a refused write waits until it can go on.
static int WaitUntilWritable(int fd) {
    struct pollfd output = {fd, POLLOUT, 0};
    int ready;
    do {
        ready = poll(&output, 1, -1);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

void ConsoleWriteTo(int fd, const char *bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t wrote = write(fd, bytes + done, count - done);
        if (wrote >= 0) {
            done += (size_t)wrote;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (WaitUntilWritable(fd) < 0) return;
        } else if (errno != EINTR) {
            return;
        }
    }
}

void ConsoleWrite(const char *bytes, size_t count) {
    ConsoleWriteTo(STDOUT_FILENO, bytes, count);
}
