// SPDX-License-Identifier: MIT
// A text file read line by line until a line answers: the session files,
// the process's cgroup and the udev rules that kvt7diag looks through.
#ifndef KVT7_FILE_LINES_LINUX_H
#define KVT7_FILE_LINES_LINUX_H

// Gives each line of the file at path, newline included, to matches with
// context until it returns nonzero (a line longer than 1023 bytes comes in
// pieces). Returns nonzero when one did; 0 when none did, or the file
// cannot be opened.
int FileLineMatches(const char *path, int (*matches)(void *context, const char *line), void *context);

#endif
