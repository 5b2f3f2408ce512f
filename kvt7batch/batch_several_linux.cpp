// SPDX-License-Identifier: MIT
// A card's own process on Linux: this program forked, which then tests its
// card as `kvt7batch --device PATH` would, sharing the record's descriptor
// (O_APPEND: each record lands whole) and standard output and error.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

#include "batch_children_linux.h"
#include "batch_run.h"
#include "batch_several.h"
#include "batch_system.h"

// Records on standard output come through a pipe of each child's and are
// written by this process, a whole record at a time: several children
// writing to one pipe could mix records longer than the pipe's atomic size
// (a record with 256 wrong values is). A record is far smaller than a
// pipe's buffer, so a child never waits for this process to read.
static int gRecordPipes[BATCH_MAX_DEVICES];

static void TestInChild(const char *path, int timeoutMs, int pipeEnd) {
    BatchChildCount = 0;
    if (pipeEnd >= 0) {
        dup2(pipeEnd, BatchRecordFd);
        close(pipeEnd);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, NULL);
    int status = BatchTestCard(path, timeoutMs);
    BatchEndByInterruption();
    _exit(status);
}

static int Start(const char *path, int timeoutMs) {
    int ends[2] = {-1, -1};
    if (BatchRecordIsOutput && pipe2(ends, O_CLOEXEC) != 0) return 0;
    pid_t child = fork();
    if (child == 0) TestInChild(path, timeoutMs, ends[1]);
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

// A signal between the fork and the child's place in the list would not be
// passed on to it: signals wait until it is listed. The child shares this
// process's record (BatchOpenRecord): only the time-out is passed on.
int BatchStartChild(const char *path, const BatchOptions *options) {
    sigset_t ending, previous;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigprocmask(SIG_BLOCK, &ending, &previous);
    int started = Start(path, options->timeoutMs);
    sigprocmask(SIG_SETMASK, &previous, NULL);
    return started;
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

int BatchFinishChild(int child, const BatchOptions *) {
    if (gRecordPipes[child] >= 0) RelayRecord(gRecordPipes[child]);
    return Reap(BatchChildren[child]);
}
