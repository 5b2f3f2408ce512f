// SPDX-License-Identifier: MIT
// kvt7batch on Linux: the wall clock, the serial number from sysfs, the record's
// file, the signals, and one process per card when there are several.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include "batch_children_linux.h"
#include "batch_system.h"
#include "console_streams_linux.h"
#include "hidraw_sysfs_linux.h"
#include "signal_linux.h"

void BatchWallClock(char text[BATCH_TIME_SIZE]) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm utc;
    gmtime_r(&now.tv_sec, &utc);
    size_t length = strftime(text, BATCH_TIME_SIZE, "%Y-%m-%dT%H:%M:%S", &utc);
    snprintf(text + length, BATCH_TIME_SIZE - length, ".%03ldZ", now.tv_nsec / 1000000);
}

void BatchHostName(char *name, size_t size) {
    if (gethostname(name, size) != 0) name[0] = '\0';
    name[size - 1] = '\0';
}

int BatchRandomBytes(unsigned char *bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t got = getrandom(bytes + done, count - done, 0);
        if (got > 0) {
            done += (size_t)got;
        } else if (errno != EINTR) {
            return 0;
        }
    }
    return 1;
}

// The search names a card /dev/hidrawN.
int BatchSerial(const char *path, char *serial, size_t size) {
    unsigned number;
    int consumed = 0;
    if (sscanf(path, "/dev/hidraw%u%n", &number, &consumed) != 1 || path[consumed] != '\0') return 0;
    return HidrawSerial("/sys/class/hidraw", number, serial, size);
}

// Kept for the rest of the run, as the options are.
const char *BatchInterfacePath(const char *given) {
    char *real = realpath(given, NULL);
    return real != NULL ? real : given;
}

int BatchRecordFd = -1;
int BatchRecordIsOutput;

int BatchOpenRecord(const char *record, char *error, size_t size) {
    if (record == NULL) return 1;
    if (strcmp(record, "-") == 0) {
        // Records keep standard output; the lines, which ConsoleWrite puts
        // on standard output, go to standard error from here on.
        BatchRecordFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        BatchRecordIsOutput = 1;
        if (BatchRecordFd >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) return 1;
    } else {
        BatchRecordFd = open(record, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (BatchRecordFd >= 0) return 1;
    }
    snprintf(error, size, "%s", strerror(errno));
    return 0;
}

// O_APPEND puts each write at the file's end as one piece, whatever other
// processes write; only a write cut short (a full disk, a signal) is
// carried on in a second one. With "--record -" the descriptor is standard
// output's, which may be left non-blocking: written as the lines are.
void BatchWriteRecord(const char *line, size_t length) {
    if (BatchRecordFd >= 0) ConsoleWriteTo(BatchRecordFd, line, length);
}

static int gLiveFolder = -1;

int BatchOpenLive(const char *folder, char *error, size_t size) {
    if (folder == NULL) return 1;
    gLiveFolder = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (gLiveFolder >= 0) return 1;
    snprintf(error, size, "%s", strerror(errno));
    return 0;
}

int BatchLiveOn(void) {
    return gLiveFolder >= 0;
}

// Written aside under a name of this process's, which a reader passes over
// (a leading dot), then renamed over the socket's file in one step.
void BatchWriteLive(const char *name, const char *text, size_t length) {
    char aside[BATCH_TIME_SIZE + 300];
    if (snprintf(aside, sizeof aside, ".%s.%ld", name, (long)getpid()) >= (int)sizeof aside) return;
    int fd = openat(gLiveFolder, aside, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    ConsoleWriteTo(fd, text, length);
    close(fd);
    if (renameat(gLiveFolder, aside, gLiveFolder, name) != 0) unlinkat(gLiveFolder, aside, 0);
}

long BatchProcessId(void) {
    return (long)getpid();
}

// The signal that interrupted the run: process-wide for OnSignal, which
// only sets it and passes the signal on to the children with kill, both
// safe in a handler.
static volatile sig_atomic_t gSignal;
pid_t BatchChildren[BATCH_MAX_DEVICES];
volatile sig_atomic_t BatchChildCount;

static void OnSignal(int sig) {
    if (gSignal == 0) gSignal = sig;
    for (int i = 0; i < BatchChildCount; i++) kill(BatchChildren[i], sig);
}

void BatchCatchSignals(void) {
    SignalCatch(SIGINT, OnSignal);
    SignalCatch(SIGTERM, OnSignal);
}

int BatchInterruption(void) {
    return gSignal;
}

void BatchEndByInterruption(void) {
    int sig = gSignal;
    if (sig == 0) return;
    if (SignalActByDefault(sig) == 0) raise(sig);
    _exit(128 + sig);
}
