// SPDX-License-Identifier: MIT
// The card's reports through Windows' HID class driver: whole 65-byte
// reports, report-ID byte first, each transfer synchronous but a reply's
// read bounded by a time-out.
#include <windows.h>

#include "card_system.h"

int CardSystemWrite(const CardReport report) {
    DWORD written = 0;
    if (!WriteFile(CardWriteHandle, report, CARD_REPORT_SIZE, &written, NULL)) return 0;
    return written == CARD_REPORT_SIZE;
}

// A synchronous read cannot be bounded: with a time-out (kvt7batch) the
// reply handle is opened for overlapped reads, and the read waits on its
// event for at most the time-out, or until CardStopEvent, then is
// cancelled. CancelIo, not CancelIoEx, which the oldest Windows the exe
// runs on lacks: it cancels this thread's reads, which is why the waiting
// thread cancels and the console handler only signals. The reply's event is
// made once and kept, as the handles are.
static HANDLE gReplyEvent;
HANDLE CardStopEvent = NULL;

// WAIT_OBJECT_0 when the reply came, even if a stop came with it.
static DWORD WaitForReply(int timeoutMs) {
    HANDLE events[] = {gReplyEvent, CardStopEvent};
    return WaitForMultipleObjects(CardStopEvent != NULL ? 2 : 1, events, FALSE, (DWORD)timeoutMs);
}

static int ReadWithin(CardReport reply, int timeoutMs, DWORD *read, int *timedOut) {
    if (gReplyEvent == NULL) gReplyEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (gReplyEvent == NULL) return 0;
    OVERLAPPED pending;
    ZeroMemory(&pending, sizeof pending);
    pending.hEvent = gReplyEvent;
    if (ReadFile(CardReadHandle, reply, CARD_REPORT_SIZE, NULL, &pending)) {
        return GetOverlappedResult(CardReadHandle, &pending, read, FALSE);
    }
    if (GetLastError() != ERROR_IO_PENDING) return 0;
    DWORD waited = WaitForReply(timeoutMs);
    if (waited != WAIT_OBJECT_0) CancelIo(CardReadHandle);
    // Waits for the read to be over, done or cancelled: a reply that came
    // just as the time ran out is still taken.
    if (GetOverlappedResult(CardReadHandle, &pending, read, TRUE)) return 1;
    *timedOut = waited == WAIT_TIMEOUT && GetLastError() == ERROR_OPERATION_ABORTED;
    return 0;
}

// Without a time-out (kvt7test) the read is synchronous and waits for ever,
// as the program always has: one WriteFile and one ReadFile per exchange,
// and the operator ends a card that hangs with Ctrl+C.
//
// The driver delivers the report-ID byte too, so the whole report lands in
// the buffer as the card numbered it.
int CardSystemRead(CardReport reply, int timeoutMs, int *timedOut) {
    DWORD read = 0;
    *timedOut = 0;
    if (timeoutMs >= 0) {
        if (!ReadWithin(reply, timeoutMs, &read, timedOut)) return 0;
    } else if (!ReadFile(CardReadHandle, reply, CARD_REPORT_SIZE, &read, NULL)) {
        return 0;
    }
    return read == CARD_REPORT_SIZE;
}

int CardSystemOpen(const char *path, CardOpenMode mode, int replyTimeoutMs, CardHandle *handle,
                   CardSystemError *error) {
    DWORD access = mode == CARD_FOR_WRITING ? GENERIC_WRITE : GENERIC_READ;
    DWORD flags = mode == CARD_FOR_READING && replyTimeoutMs >= 0 ? FILE_FLAG_OVERLAPPED : 0;
    // A successful CreateFileA need not clear the last-error code, so a code
    // left over from an earlier call (the device-setup library's size
    // queries leave ERROR_INSUFFICIENT_BUFFER) would make a good open look
    // failed: clear it first. A failed open that left the code at zero would
    // hand back an invalid handle as if it were open: check the handle too.
    SetLastError(0);
    *handle = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, flags, NULL);
    *error = GetLastError();
    return *error == 0 && *handle != INVALID_HANDLE_VALUE;
}

void CardSystemClose(CardHandle *handle) {
    if (*handle == INVALID_HANDLE_VALUE) return;
    // A handle that fails to close cannot be used again either: forgetting
    // it is all that is left to do.
    CloseHandle(*handle);
    *handle = INVALID_HANDLE_VALUE;
}
