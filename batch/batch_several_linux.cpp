// SPDX-License-Identifier: MIT
// Several cards on Linux: one process per card, all at once. The card
// handles are process-wide, as the card layer has them, so a process of
// its own gives each card its own pair and its own time-out, and one card
// that hangs or crashes holds up no other. Each child is this program
// forked, which then tests its card as `kvt7batch --device PATH` would.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

#include "batch_children_linux.h"
#include "batch_run.h"
#include "batch_system.h"

// Records on standard output come through a pipe of each child's and are
// written by this process, a whole record at a time: several children
// writing to one pipe could mix records longer than the pipe's atomic size
// (a record with 256 wrong values is). A record is far smaller than a
// pipe's buffer, so a child never waits for this process to read.
static int gRecordPipes[BATCH_MAX_DEVICES];

static void TestInChild(const char *path, int pipeEnd) {
    BatchChildCount = 0;
    if (pipeEnd >= 0) {
        dup2(pipeEnd, BatchRecordFd);
        close(pipeEnd);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, NULL);
    int status = BatchTestCard(path);
    BatchEndByInterruption();
    _exit(status);
}

// Starts the child for path. Returns 0 when it could not be started.
static int Start(const char *path) {
    int ends[2] = {-1, -1};
    if (BatchRecordIsOutput && pipe2(ends, O_CLOEXEC) != 0) return 0;
    pid_t child = fork();
    if (child == 0) TestInChild(path, ends[1]);
    if (ends[1] >= 0) close(ends[1]);
    if (child < 0) {
        if (ends[0] >= 0) close(ends[0]);
        return 0;
    }
    gRecordPipes[BatchChildCount] = ends[0];
    BatchChildren[BatchChildCount] = child;
    BatchChildCount = BatchChildCount + 1;
    return 1;
}

static void RelayRecord(int pipeEnd) {
    static char record[1 << 16];
    size_t length = 0;
    ssize_t got;
    while (length < sizeof record && ((got = read(pipeEnd, record + length, sizeof record - length)) > 0 ||
                                      (got < 0 && errno == EINTR))) {
        if (got > 0) length += (size_t)got;
    }
    close(pipeEnd);
    BatchWriteRecord(record, length);
}

// A child ended by a signal counts as the shell would show it.
static int Reap(pid_t child) {
    int status;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return BATCH_EXIT_NO_ANSWER;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int BatchRunSeveral(const char *const *paths, int count) {
    // A signal between a fork and the child's place in the list would not
    // be passed on to it: signals wait until the list is whole.
    sigset_t ending, previous;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigprocmask(SIG_BLOCK, &ending, &previous);
    static int untested[BATCH_MAX_DEVICES];
    int highest = 0, untestedCount = 0;
    for (int i = 0; i < count; i++) {
        if (!Start(paths[i])) untested[untestedCount++] = i;
    }
    sigprocmask(SIG_SETMASK, &previous, NULL);
    for (int i = 0; i < BatchChildCount; i++) {
        if (gRecordPipes[i] >= 0) RelayRecord(gRecordPipes[i]);
        int status = Reap(BatchChildren[i]);
        if (status > highest) highest = status;
    }
    // A card whose process could not be started is tested here, after the
    // others.
    for (int i = 0; i < untestedCount; i++) {
        int status = BatchTestCard(paths[untested[i]]);
        if (status > highest) highest = status;
    }
    return highest;
}
