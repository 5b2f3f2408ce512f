// SPDX-License-Identifier: MIT
// kvt7watch's run on Linux: the files it reads, inotify, the terminal.
#ifndef KVT7_WATCH_LINUX_H
#define KVT7_WATCH_LINUX_H

#include "watch_options.h"

// Exit statuses.
enum {
    WATCH_EXIT_DONE = 0,      // q
    WATCH_EXIT_DENIED = 1,    // the account may not read the station's files
    WATCH_EXIT_USAGE = 64,    // a usage error, or no terminal for the screen
};

// Shows the station until q (the screen) or a signal; returns the exit
// status.
int WatchRun(const WatchOptions *options);

#endif
