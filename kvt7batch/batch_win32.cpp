// SPDX-License-Identifier: MIT
// kvt7batch on Windows: the wall clock, the record's file, Ctrl+C and Ctrl+Break.
// No serial number: the interface
// path carries the device instance, whose serial part Windows makes up for
// a device that has none, so it is no serial to be relied on.
#define _CRT_SECURE_NO_WARNINGS
#include <io.h>
#include <stdio.h>
#include <string.h>

#include <windows.h>

#include "batch_system.h"
#include "card_system.h"
#include "console_streams_win32.h"

void BatchWallClock(char text[BATCH_TIME_SIZE]) {
    SYSTEMTIME now;
    GetSystemTime(&now);
    snprintf(text, BATCH_TIME_SIZE, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond, now.wMilliseconds);
}

void BatchHostName(char *name, size_t size) {
    DWORD length = (DWORD)size;
    if (!GetComputerNameA(name, &length)) name[0] = '\0';
}

// RtlGenRandom, the system's random source since Windows XP, is exported
// by advapi32.dll under this name alone; bound at run time, so that the
// exe imports nothing beyond kernel32.dll and the C library.
typedef BOOLEAN(WINAPI *GenRandomFunction)(PVOID buffer, ULONG length);

int BatchRandomBytes(unsigned char *bytes, size_t count) {
    HMODULE library = LoadLibraryA("advapi32.dll");
    if (library == NULL) return 0;
    GenRandomFunction generate =
        reinterpret_cast<GenRandomFunction>(reinterpret_cast<void (*)(void)>(GetProcAddress(library, "SystemFunction036")));
    return generate != NULL && generate(bytes, (ULONG)count);
}

int BatchSerial(const char *, char *, size_t) {
    return 0;
}

const char *BatchInterfacePath(const char *given) {
    return given;
}

// Where records go, opened once for the run.
static HANDLE gRecord = INVALID_HANDLE_VALUE;

// FILE_APPEND_DATA alone: each write lands at the file's end as one piece,
// whatever other processes write. "-" keeps standard output for records
// and sends the lines, which ConsoleWrite puts on the C library's standard
// output, to standard error.
int BatchOpenRecord(const char *record, char *error, size_t size) {
    if (record == NULL) return 1;
    if (strcmp(record, "-") == 0) {
        int output = _dup(_fileno(stdout));
        if (output >= 0 && _dup2(_fileno(stderr), _fileno(stdout)) == 0) {
            gRecord = (HANDLE)_get_osfhandle(output);
            return 1;
        }
        snprintf(error, size, "sortie standard indisponible");
        return 0;
    }
    gRecord = CreateFileA(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, NULL);
    if (gRecord != INVALID_HANDLE_VALUE) return 1;
    snprintf(error, size, "erreur systeme %lu", (unsigned long)GetLastError());
    return 0;
}

void BatchWriteRecord(const char *line, size_t length) {
    ConsoleWriteHandle(gRecord, line, length);
}

// The live state serves the Linux test station (kvt7watch) alone.
int BatchOpenLive(const char *folder, char *error, size_t size) {
    if (folder == NULL) return 1;
    snprintf(error, size, "--live n'existe que sous Linux");
    return 0;
}

int BatchLiveOn(void) {
    return 0;
}

void BatchWriteLive(const char *, const char *, size_t) {}

long BatchProcessId(void) {
    return (long)GetCurrentProcessId();
}

// The console's handler runs on a thread of its own: it sets the flag,
// which the run reads after each exchange, then the card layer's stop
// event, which ends a wait for a reply at once (the flag first, so that
// the exchange that fails for it is read as the interruption it is).
// Ctrl+C counts as SIGINT, Ctrl+Break and the console's closing as
// SIGTERM, for the statuses 130 and 143.
enum { SIGNAL_INTERRUPT = 2, SIGNAL_TERMINATE = 15 };
// Process-wide for OnConsoleEvent, which sets it from its own thread.
static volatile LONG gSignal;

static BOOL WINAPI OnConsoleEvent(DWORD event) {
    InterlockedCompareExchange(&gSignal, event == CTRL_C_EVENT ? SIGNAL_INTERRUPT : SIGNAL_TERMINATE, 0);
    if (CardStopEvent != NULL) SetEvent(CardStopEvent);
    return TRUE;
}

// Without the event (none could be made) a wait ends at its time-out, as
// the flag alone would have it.
void BatchCatchSignals(void) {
    CardStopEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int BatchInterruption(void) {
    return (int)gSignal;
}

void BatchEndByInterruption(void) {
    if (gSignal != 0) ExitProcess(128 + (UINT)gSignal);
}
