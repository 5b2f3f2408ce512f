// SPDX-License-Identifier: MIT
// bench-clock --times=FILE -- PROGRAM [ARGS]: runs PROGRAM once in a
// session of its own, so with no controlling terminal (kvt7test's key waits
// then return at once). When the program exited 0, appends to FILE one
// line, the microseconds from just before the fork to the program's end,
// and exits 0; a failed run gives no figure. Its standard streams are ours.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "now_us.h"

static void RunChild(char **program) {
    if (setsid() < 0) {
        perror("bench-clock: setsid");
        _exit(126);
    }
    execv(program[0], program);
    fprintf(stderr, "bench-clock: %s: %s\n", program[0], strerror(errno));
    _exit(127);
}

// The program's wait status, or -1.
static int Run(char **program) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) RunChild(program);
    int status;
    pid_t done;
    do {
        done = waitpid(child, &status, 0);
    } while (done < 0 && errno == EINTR);
    return done == child ? status : -1;
}

static int AppendTime(const char *path, long us) {
    FILE *file = fopen(path, "a");
    if (file == NULL) return 0;
    int written = fprintf(file, "%ld\n", us) > 0;
    return fclose(file) == 0 && written;
}

int main(int argc, char **argv) {
    if (argc < 4 || strncmp(argv[1], "--times=", 8) != 0 || strcmp(argv[2], "--") != 0) {
        fprintf(stderr, "usage: bench-clock --times=FILE -- PROGRAM [ARGS]\n");
        return 2;
    }
    long start = NowUs();
    int status = Run(argv + 3);
    long end = NowUs();
    if (status == -1) {
        perror("bench-clock: running the program");
        return 2;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "bench-clock: %s ended with status %#x\n", argv[3], status);
        return 1;
    }
    if (!AppendTime(argv[1] + 8, end - start)) {
        perror(argv[1] + 8);
        return 2;
    }
    return 0;
}
