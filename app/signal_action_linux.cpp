// SPDX-License-Identifier: MIT
#include "signal_action_linux.h"

#include <signal.h>
#include <string.h>

int SignalSetAction(int sig, void (*handler)(int), int flags, SignalMask mask) {
    struct sigaction action;
    // The record is zeroed first so that no field left unset below holds stray stack bytes.
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = flags;
    // Any other mask value blocks nothing extra; sig itself is still held back while its handler
    // runs unless flags include SA_NODEFER.
    if (mask == SIGNAL_BLOCK_ALL) {
        sigfillset(&action.sa_mask);
    } else {
        sigemptyset(&action.sa_mask);
    }
    return sigaction(sig, &action, NULL);
}
