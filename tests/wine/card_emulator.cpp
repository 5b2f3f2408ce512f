// SPDX-License-Identifier: MIT
// A KVT7Lonx3 card served to kvt7test.exe under wine as a named pipe. The
// exe opens the pipe's path twice, for writing then for reading, as it opens
// a HID interface; each command report written on the first handle is
// answered, when the command takes a reply, on the second, report-ID byte
// first as the HID class driver delivers it.
//
//   card_emulator PIPE-PATH [--instances=N] [--reply-delay=MS] [card options]
//
// Prints "ready" once the path can be opened and, when the exe lets go,
// "reports N": the command reports received. --instances=1 serves a single
// open, so that the exe's second open finds the pipe busy. --reply-delay
// holds each reply back MS milliseconds, so that a run lasts long enough
// for several cards' runs to overlap in time. On standard error "silent"
// says when the card has stopped answering. A report that is
// not 65 bytes with report ID 0x00 is a breach: written down, and the exit
// status is then 1.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

#include "card_model.h"

enum { REPORT_SIZE = CARD_REPORT_SIZE, MAX_INSTANCES = 2 };

static HANDLE gInstances[MAX_INSTANCES];
static int gInstanceCount = MAX_INSTANCES;
static unsigned long gReports;
static int gBreaches;
static DWORD gReplyDelayMs;

static int ParseArguments(int argc, char **argv) {
    if (argc < 2) return 0;
    for (int i = 2; i < argc; i++) {
        unsigned delay;
        char end;
        if (strcmp(argv[i], "--instances=1") == 0) {
            gInstanceCount = 1;
        } else if (sscanf(argv[i], "--reply-delay=%u%c", &delay, &end) == 1) {
            gReplyDelayMs = delay;
        } else if (!CardModelOption(argv[i])) {
            fprintf(stderr, "card_emulator: unknown option %s\n", argv[i]);
            return 0;
        }
    }
    return 1;
}

// Every instance exists before "ready", so both of the exe's opens, made
// one right after the other, find one waiting.
static int CreateInstances(const char *path) {
    for (int i = 0; i < gInstanceCount; i++) {
        gInstances[i] = CreateNamedPipeA(path, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                         gInstanceCount, 2 * REPORT_SIZE, 2 * REPORT_SIZE, 0, NULL);
        if (gInstances[i] == INVALID_HANDLE_VALUE) {
            fprintf(stderr, "card_emulator: cannot create %s: error %lu\n", path, GetLastError());
            return 0;
        }
    }
    return 1;
}

static int Connect(HANDLE instance) {
    return ConnectNamedPipe(instance, NULL) || GetLastError() == ERROR_PIPE_CONNECTED;
}

// Which instance the exe writes its commands on. Which instance each open
// lands on is the system's choice, so it is the one where the first report
// arrives. -1 when the exe let go without writing.
static int CommandInstance(void) {
    for (;;) {
        for (int i = 0; i < gInstanceCount; i++) {
            DWORD available = 0;
            if (!PeekNamedPipe(gInstances[i], NULL, 0, NULL, &available, NULL)) return -1;
            if (available > 0) return i;
        }
        Sleep(1);
    }
}

static void Breach(const char *what, DWORD size) {
    printf("breach: %s (%lu bytes)\n", what, (unsigned long)size);
    gBreaches++;
}

// One command report in; 0 once the exe has let go.
static int TakeReport(HANDLE commands, unsigned char report[REPORT_SIZE]) {
    unsigned char received[2 * REPORT_SIZE];
    DWORD size = 0;
    if (!ReadFile(commands, received, sizeof received, &size, NULL)) {
        if (GetLastError() != ERROR_MORE_DATA) return 0;
        Breach("command report too long", size);
    }
    gReports++;
    if (size != REPORT_SIZE) Breach("command report of the wrong size", size);
    if (size > 0 && received[0] != 0x00) Breach("command report ID not 0x00", size);
    memset(report, 0, REPORT_SIZE);
    memcpy(report, received, size < (DWORD)REPORT_SIZE ? size : (DWORD)REPORT_SIZE);
    return 1;
}

static void Serve(HANDLE commands, HANDLE replies) {
    unsigned char report[REPORT_SIZE];
    int silent = 0;
    while (TakeReport(commands, report)) {
        unsigned char reply[REPORT_SIZE] = {0x00};
        switch (CardModelCommand(report + 1, reply + 1)) {
        case CARD_MODEL_REPLY: {
            Sleep(gReplyDelayMs);
            DWORD written = 0;
            if (replies == NULL || !WriteFile(replies, reply, REPORT_SIZE, &written, NULL)) return;
            break;
        }
        case CARD_MODEL_UNPLUGGED:
            return;
        case CARD_MODEL_SILENT:
            if (!silent) fprintf(stderr, "silent\n");
            fflush(stderr);
            silent = 1;
            break;
        case CARD_MODEL_NO_REPLY:
            break;
        }
    }
}

int main(int argc, char **argv) {
    if (!ParseArguments(argc, argv)) {
        fprintf(stderr, "usage: card_emulator PIPE-PATH [--instances=1] [--reply-delay=MS] [card options]\n%s",
                CardModelUsage());
        return 2;
    }
    if (!CreateInstances(argv[1])) return 2;
    printf("ready\n");
    fflush(stdout);

    for (int i = 0; i < gInstanceCount; i++) {
        if (!Connect(gInstances[i])) break;
    }
    int commands = CommandInstance();
    if (commands >= 0) {
        HANDLE replies = gInstanceCount > 1 ? gInstances[1 - commands] : NULL;
        Serve(gInstances[commands], replies);
    }
    // Closing the pipe is the card leaving the bus: the exe's next transfer
    // fails.
    for (int i = 0; i < gInstanceCount; i++) CloseHandle(gInstances[i]);
    printf("reports %lu\n", gReports);
    return gBreaches == 0 ? 0 : 1;
}
