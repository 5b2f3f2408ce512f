// SPDX-License-Identifier: MIT
// The standard streams on Windows: always open, and standard output written
// whole through the C library's descriptor, past stdio's buffer. The
// descriptor keeps the text mode, which writes each newline as CR LF.
//
// MSVC would have freopen_s, which MinGW's C library lacks; freopen is
// used safely here (constant arguments, result checked).
#define _CRT_SECURE_NO_WARNINGS
#include <io.h>
#include <stdio.h>

#include <windows.h>

#include "console.h"
#include "console_streams_win32.h"

// A process may be started without a standard handle (none given, or one
// already closed by the parent). The C library then holds a descriptor
// with no handle, or with a number that the system may give to the next
// handle opened, such as the card's.
static int HandleUsable(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    if (handle == NULL || handle == INVALID_HANDLE_VALUE) return 0;
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

// freopen closes the stream's descriptor and opens the lowest free one:
// taken in order from standard input, each gets its own number back.
int ConsoleOpenStandardStreams(void) {
    struct Stream {
        DWORD which;
        FILE *stream;
        const char *mode;
    };
    const Stream streams[] = {
        {STD_INPUT_HANDLE, stdin, "r"},
        {STD_OUTPUT_HANDLE, stdout, "w"},
        {STD_ERROR_HANDLE, stderr, "w"},
    };
    int result = 0;
    for (const Stream &s : streams) {
        if (!HandleUsable(s.which) && freopen("NUL", s.mode, s.stream) == NULL) result = -1;
    }
    return result;
}

// One write of at most count bytes to sink: how many went, 0 or less when
// none could.
typedef long (*WritePiece)(void *sink, const char *bytes, size_t count);

// The handles here block until the bytes are written; a write that makes no
// progress ends it rather than spinning.
static void WriteWhole(WritePiece piece, void *sink, const char *bytes, size_t count) {
    while (count > 0) {
        long wrote = piece(sink, bytes, count);
        if (wrote <= 0) return;
        bytes += wrote;
        count -= (size_t)wrote;
    }
}

static long ToDescriptor(void *sink, const char *bytes, size_t count) {
    unsigned piece = count > 0x10000 ? 0x10000u : (unsigned)count;
    return _write(*(int *)sink, bytes, piece);
}

static long ToHandle(void *sink, const char *bytes, size_t count) {
    DWORD wrote = 0;
    if (!WriteFile((HANDLE)sink, bytes, (DWORD)count, &wrote, NULL)) return 0;
    return (long)wrote;
}

void ConsoleWrite(const char *bytes, size_t count) {
    int output = _fileno(stdout);
    WriteWhole(ToDescriptor, &output, bytes, count);
}

void ConsoleWriteHandle(HANDLE handle, const char *bytes, size_t count) {
    if (handle != INVALID_HANDLE_VALUE) WriteWhole(ToHandle, handle, bytes, count);
}
