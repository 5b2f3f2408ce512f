// SPDX-License-Identifier: MIT
// A card's own process on Windows: this exe started again as `kvt7batch
// --device PATH --timeout SECONDS [--record FILE]`, the public interface.
// It shares this process's console, so Ctrl+C and Ctrl+Break reach it
// there and it writes the record of its run cut short. A record file it
// opens itself, for appending, as every kvt7batch may; what it would write
// on standard output and error (its line, or with "--record -" its record)
// comes through pipes of its own and goes out here whole, a child at a
// time.
#define _CRT_SECURE_NO_WARNINGS
#include <io.h>
#include <stdio.h>
#include <string.h>

#include <windows.h>

#include "batch_command_line.h"
#include "batch_options.h"
#include "batch_run.h"
#include "batch_several.h"
#include "console_streams_win32.h"

struct Child {
    HANDLE process;
    HANDLE output;  // the read ends of its standard output and error
    HANDLE errors;
};

static Child gChildren[BATCH_MAX_DEVICES];
static int gChildCount;

// Far more than a line and a record, so that a child never waits for this
// process to read while this process waits for an earlier child.
enum { PIPE_SIZE = 1 << 16 };

// The write end is the child's to inherit, the read end stays here. Made
// one child at a time and closed here once it is started, so that no other
// child holds it and the read end sees the child's end.
static int MakePipe(HANDLE *readEnd, HANDLE *writeEnd) {
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
    if (!CreatePipe(readEnd, writeEnd, &inherited, PIPE_SIZE)) return 0;
    if (SetHandleInformation(*readEnd, HANDLE_FLAG_INHERIT, 0)) return 1;
    CloseHandle(*readEnd);
    CloseHandle(*writeEnd);
    return 0;
}

// A process with no console (started detached) would give each child a
// console window of its own: the children then get consoles without one.
static DWORD ConsoleFlags(void) {
    DWORD process;
    return GetConsoleProcessList(&process, 1) != 0 ? 0 : CREATE_NO_WINDOW;
}

static int Launch(const char *path, const BatchOptions *options, HANDLE output, HANDLE errors, HANDLE *process) {
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, program, sizeof program);
    if (length == 0 || length >= sizeof program) return 0;
    TextBuffer line = {};
    BatchChildCommandLine(program, path, options->timeoutMs, options->record, &line);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION started;
    int launched = !line.broken && CreateProcessA(program, line.bytes, NULL, NULL, TRUE, ConsoleFlags(), NULL, NULL,
                                                  &startup, &started);
    TextFree(&line);
    if (!launched) return 0;
    CloseHandle(started.hThread);
    *process = started.hProcess;
    return 1;
}

int BatchStartChild(const char *path, const BatchOptions *options) {
    Child *child = &gChildren[gChildCount];
    HANDLE output, errors;
    if (!MakePipe(&child->output, &output)) return 0;
    if (!MakePipe(&child->errors, &errors)) {
        CloseHandle(child->output);
        CloseHandle(output);
        return 0;
    }
    int launched = Launch(path, options, output, errors, &child->process);
    CloseHandle(output);
    CloseHandle(errors);
    if (!launched) {
        CloseHandle(child->output);
        CloseHandle(child->errors);
        return 0;
    }
    gChildCount++;
    return 1;
}

// All the child wrote on one pipe, written on handle (NULL: as a record)
// in one piece.
static void Relay(HANDLE pipe, HANDLE handle) {
    static char bytes[PIPE_SIZE];
    DWORD length = 0, got;
    while (length < sizeof bytes && ReadFile(pipe, bytes + length, sizeof bytes - length, &got, NULL)) length += got;
    CloseHandle(pipe);
    if (handle == NULL) {
        BatchWriteRecord(bytes, length);
    } else {
        ConsoleWriteHandle(handle, bytes, length);
    }
}

// Its standard output is this process's, or with "--record -" the
// records'. The bytes are the child's C library's already (CR LF), and go
// out as they are, past this one's text mode. An exit code that is no
// status (an exception's code) counts as a run that did not end well.
int BatchFinishChild(int index, const BatchOptions *options) {
    Child *child = &gChildren[index];
    int recordsOut = options->record != NULL && strcmp(options->record, "-") == 0;
    Relay(child->output, recordsOut ? NULL : (HANDLE)_get_osfhandle(_fileno(stdout)));
    Relay(child->errors, (HANDLE)_get_osfhandle(_fileno(stderr)));
    DWORD code = BATCH_EXIT_NO_ANSWER;
    if (WaitForSingleObject(child->process, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(child->process, &code))
        code = BATCH_EXIT_NO_ANSWER;
    CloseHandle(child->process);
    return code <= 255 ? (int)code : BATCH_EXIT_NO_ANSWER;
}
