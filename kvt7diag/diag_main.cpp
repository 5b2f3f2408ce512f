// SPDX-License-Identifier: MIT
// kvt7diag: why kvt7test does or does not accept the card. It runs
// kvt7test's own search, sending nothing but the identify command, and
// tells each step, then the result kvt7test gives and what to do.
#include <stdio.h>

#include "console.h"
#include "diag_report.h"

int main(void) {
    // A closed standard output would otherwise be the next node opened,
    // the card's, and the account would go to the card as reports.
    ConsoleOpenStandardStreams();
    ConsoleNoteOwnWindow();
    // Each line is out before the next step, which may wait on a card
    // (line buffering would be full buffering in Windows' C library).
    setvbuf(stdout, NULL, _IONBF, 0);
    static DiagAccount account;
    int status = DiagVerdict(&account, DiagSearch(&account, stdout));
    // Started by a double-click, the verdict would close with its window.
    ConsoleKeepLastMessage();
    return status;
}
