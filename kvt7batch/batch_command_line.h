// SPDX-License-Identifier: MIT
// The command line of the process that tests one card of several on
// Windows: the public interface itself, `kvt7batch --device PATH --timeout
// SECONDS [--record FILE]`, as one text that the child's C library splits
// back into exactly these arguments.
#ifndef KVT7_BATCH_COMMAND_LINE_H
#define KVT7_BATCH_COMMAND_LINE_H

#include "text_buffer.h"

// Appends arg to line as the C library's splitting of a command line takes
// it back whole: quoted when it is empty or holds a blank or a quote, with
// the backslashes that precede a quote doubled.
void BatchAppendArgument(TextBuffer *line, const char *arg);

// program, then the options that test the card at path with timeoutMs and
// record (NULL: none), each one an argument, separated by blanks.
void BatchChildCommandLine(const char *program, const char *path, int timeoutMs, const char *record, TextBuffer *line);

#endif
