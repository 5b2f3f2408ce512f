// SPDX-License-Identifier: MIT
#include "batch_command_line.h"

#include <stdio.h>
#include <string.h>

static void AppendBackslashes(TextBuffer *line, size_t count) {
    for (size_t i = 0; i < count; i++) TextAppend(line, "\\");
}

// Inside quotes, backslashes are plain unless a quote follows them: then
// each pair gives one, and an odd one makes the quote a character. The
// closing quote counts too, so backslashes that end arg are doubled.
void BatchAppendArgument(TextBuffer *line, const char *arg) {
    if (arg[0] != '\0' && strpbrk(arg, " \t\n\v\"") == NULL) {
        TextAppend(line, arg);
        return;
    }
    TextAppend(line, "\"");
    for (const char *c = arg;; c++) {
        size_t backslashes = 0;
        for (; *c == '\\'; c++) backslashes++;
        if (*c == '\0') {
            AppendBackslashes(line, 2 * backslashes);
            break;
        }
        if (*c == '"') {
            AppendBackslashes(line, 2 * backslashes + 1);
        } else {
            AppendBackslashes(line, backslashes);
        }
        char character[2] = {*c, '\0'};
        TextAppend(line, character);
    }
    TextAppend(line, "\"");
}

void BatchChildCommandLine(const char *program, const char *path, int timeoutMs, const char *record, TextBuffer *line) {
    char seconds[24];
    snprintf(seconds, sizeof seconds, "%d.%03d", timeoutMs / 1000, timeoutMs % 1000);
    const char *const args[] = {program, "--device", path, "--timeout", seconds, "--record", record};
    int count = record != NULL ? 7 : 5;
    for (int i = 0; i < count; i++) {
        if (i > 0) TextAppend(line, " ");
        BatchAppendArgument(line, args[i]);
    }
}
