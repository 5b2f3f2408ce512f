// SPDX-License-Identifier: MIT
#include "signal_linux.h"

#include <signal.h>
#include <string.h>

// The one place a signal's action is set.
static int SetAction(int sig, void (*handler)(int), int flags, int blockAll) {
    struct sigaction action;
    // Zeroing leaves every field that is not set below cleared.
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = flags;
    if (blockAll) {
        sigfillset(&action.sa_mask);
    } else {
        sigemptyset(&action.sa_mask);
    }
    // The old action is not asked for here; SignalCatch reads it on its own beforehand.
    return sigaction(sig, &action, NULL);
}

int SignalCatch(int sig, void (*handler)(int)) {
    struct sigaction previous;
    if (sigaction(sig, NULL, &previous) != 0) return -1;
    // A signal ignored from the start keeps its action, and the call still returns 0.
    if (previous.sa_handler == SIG_IGN) return 0;
    return SetAction(sig, handler, SA_RESTART, 1);
}

int SignalActByDefault(int sig) {
    return SetAction(sig, SIG_DFL, 0, 0);
}

int SignalHandleOnce(int sig, void (*handler)(int)) {
    // With no flags, a call interrupted by sig fails with EINTR rather than restarting.
    return SetAction(sig, handler, 0, 0);
}
