// SPDX-License-Identifier: MIT
// Whether the terminal has colours, as terminfo describes it. Alone in its
// file: term.h defines macros (lines, columns ...) that no other code
// should meet.
#include "watch_colours_linux.h"

#include <curses.h>
#include <stdlib.h>
#include <term.h>

bool WatchTerminalHasColours(int fd) {
    int error;
    if (getenv("NO_COLOR") != NULL || setupterm(NULL, fd, &error) != OK) return false;
    return tigetnum((char *)"colors") >= 8;
}
