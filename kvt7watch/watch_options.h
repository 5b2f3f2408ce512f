// SPDX-License-Identifier: MIT
// kvt7watch's command line:
//   kvt7watch [--lines] [--no-bell] [--records FILE] [--live FOLDER] [--sockets FILE]
//   kvt7watch --help | --version
// Each option with a value takes it as the next argument or after "=".
#ifndef KVT7_WATCH_OPTIONS_H
#define KVT7_WATCH_OPTIONS_H

#include <stddef.h>

struct WatchOptions {
    int lines;            // a line per event instead of the screen
    int noBell;
    const char *records;  // the station's, by default
    const char *live;
    const char *sockets;  // the sockets' names
    int help;
    int version;
};

// The station's own places.
extern const char kWatchRecords[];
extern const char kWatchLive[];
extern const char kWatchSockets[];

// Fills options from argv. Returns 1, or 0 with the reason, one line in
// French without its newline, in error.
int WatchParseOptions(int argc, char **argv, WatchOptions *options, char *error, size_t size);

#endif
