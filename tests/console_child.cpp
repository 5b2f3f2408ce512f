// SPDX-License-Identifier: MIT
// A stand-in for the bench test program, run by console_pty_test on a
// pseudo-terminal: the real console, a line after each key wait.
//
//   console_child WAITS [busy|hold]
//
// Prints "ready\n", then "key N\n" after each of WAITS waits. "busy" spends
// a moment between "ready" and the first wait, as the card tests do, so that
// keys sent at "ready" are typed ahead. "hold" ends with "holding " (no
// newline) and sleeps until a signal ends it.
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "console.h"

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    int waits = atoi(argv[1]);
    const char *mode = argc > 2 ? argv[2] : "";
    ConsoleBegin();
    ConsolePrint("ready\n");
    if (strcmp(mode, "busy") == 0) {
        struct timespec moment = {0, 300 * 1000 * 1000};
        while (nanosleep(&moment, &moment) != 0 && errno == EINTR) {
        }
    }
    for (int i = 1; i <= waits; i++) {
        WaitForKey();
        ConsolePrint("key %d\n", i);
    }
    if (strcmp(mode, "hold") == 0) {
        ConsolePrint("holding ");
        for (;;) pause();
    }
    return 0;
}
