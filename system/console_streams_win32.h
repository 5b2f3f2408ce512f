// SPDX-License-Identifier: MIT
// Whole writes on a Windows handle, as ConsoleWrite makes them on standard
// output: shared with kvt7batch's records and what its cards' processes
// hand on.
#ifndef KVT7_CONSOLE_STREAMS_WIN32_H
#define KVT7_CONSOLE_STREAMS_WIN32_H

#include <stddef.h>

#include <windows.h>

// Writes all of bytes on handle, past any text mode, carrying on after a
// write cut short; gives up on a write that fails or makes no progress, and
// writes nothing on INVALID_HANDLE_VALUE.
void ConsoleWriteHandle(HANDLE handle, const char *bytes, size_t count);

#endif
