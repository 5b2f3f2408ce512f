// SPDX-License-Identifier: MIT
// Messages are formatted whole before they are written, so that each goes
// out at once in one write: nothing waits in a buffer for a card that hangs
// or a signal that ends the program.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "console.h"

// Room for every message of the test sequence; a longer one is formatted
// again into a block of its size.
enum { MESSAGE_ROOM = 256 };

void ConsolePrint(const char *format, ...) {
    char message[MESSAGE_ROOM];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    if ((size_t)length < sizeof message) {
        ConsoleWrite(message, (size_t)length);
        return;
    }
    char *longer = (char *)malloc((size_t)length + 1);
    if (longer == NULL) {
        ConsoleWrite(message, sizeof message - 1);
        return;
    }
    va_start(arguments, format);
    vsnprintf(longer, (size_t)length + 1, format, arguments);
    va_end(arguments);
    ConsoleWrite(longer, (size_t)length);
    free(longer);
}
