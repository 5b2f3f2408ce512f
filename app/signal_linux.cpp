// SPDX-License-Identifier: MIT
#include "signal_linux.h"

#include <signal.h>
#include <string.h>

// Returns 0 and changes nothing when sig is already ignored, so it stays ignored; otherwise
// handler runs with every signal blocked and interrupted calls restart. Returns -1 when the
// current action cannot be read.
int SignalCatch(int sig, void (*handler)(int)) {
    struct sigaction previous;
    if (sigaction(sig, NULL, &previous) != 0) return -1;
    if (previous.sa_handler == SIG_IGN) return 0;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    return sigaction(sig, &action, NULL);
}

// The default action needs no flags or mask: the zeroed record with SIG_DFL sets it.
int SignalActByDefault(int sig) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    return sigaction(sig, &action, NULL);
}
