// SPDX-License-Identifier: MIT
// bench-bare NODE: the bench test's exchanges as bare write and read calls
// on a hidraw node opened twice, write-only and read-only: what the card
// and the kernel cost with nothing of a program's own around them.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "exchanges.h"

static int gWriteFd = -1;
static int gReadFd = -1;

static int Send(const unsigned char report[BENCH_REPORT_SIZE]) {
    return write(gWriteFd, report, BENCH_REPORT_SIZE) == BENCH_REPORT_SIZE;
}

static int Receive(unsigned char reply[BENCH_REPLY_SIZE]) {
    return read(gReadFd, reply, BENCH_REPLY_SIZE) == BENCH_REPLY_SIZE;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: bench-bare /dev/hidrawN\n");
        return 2;
    }
    gWriteFd = open(argv[1], O_WRONLY | O_CLOEXEC);
    if (gWriteFd >= 0) gReadFd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (gReadFd < 0) {
        fprintf(stderr, "bench-bare: %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    const BenchTransport transport = {Send, Receive};
    return RunBenchExchanges(&transport);
}
