// SPDX-License-Identifier: MIT
#include "file_lines_linux.h"

#include <stdio.h>

int FileLineMatches(const char *path, int (*matches)(void *context, const char *line), void *context) {
    FILE *file = fopen(path, "r");
    if (file == NULL) return 0;
    char line[1024];
    // Stops at the first line that answers, so the rest of the file is never read.
    int matched = 0;
    while (!matched && fgets(line, sizeof line, file) != NULL) matched = matches(context, line);
    fclose(file);
    return matched;
}
