// SPDX-License-Identifier: MIT
// Whole writes on a Linux descriptor, as ConsoleWrite makes them on
// standard output: shared with kvt7batch's records.
#ifndef KVT7_CONSOLE_STREAMS_LINUX_H
#define KVT7_CONSOLE_STREAMS_LINUX_H

#include <stddef.h>

// Writes all of bytes on fd, carrying on after a write cut short or
// interrupted, and waiting when fd was left non-blocking; gives up on any
// other error.
void ConsoleWriteTo(int fd, const char *bytes, size_t count);

#endif
