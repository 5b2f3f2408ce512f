// SPDX-License-Identifier: MIT
// The card's reports through Windows' HID class driver: whole 65-byte
// reports, report-ID byte first, each transfer synchronous.
#include <windows.h>

#include "card_system.h"

int CardSystemWrite(const CardReport report) {
    DWORD written = 0;
    if (!WriteFile(CardWriteHandle, report, CARD_REPORT_SIZE, &written, NULL)) return 0;
    return written == CARD_REPORT_SIZE;
}

// The driver delivers the report-ID byte too, so the whole report lands in
// the buffer as the card numbered it.
int CardSystemRead(CardReport reply) {
    DWORD read = 0;
    if (!ReadFile(CardReadHandle, reply, CARD_REPORT_SIZE, &read, NULL)) return 0;
    return read == CARD_REPORT_SIZE;
}

int CardSystemOpen(const char *path, CardOpenMode mode, CardHandle *handle) {
    DWORD access = mode == CARD_FOR_WRITING ? GENERIC_WRITE : GENERIC_READ;
    // A successful CreateFileA need not clear the last-error code, so a code
    // left over from an earlier call (the device-setup library's size
    // queries leave ERROR_INSUFFICIENT_BUFFER) would make a good open look
    // failed: clear it first. A failed open that left the code at zero would
    // hand back an invalid handle as if it were open: check the handle too.
    SetLastError(0);
    *handle = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    CardOpenError = GetLastError();
    return CardOpenError == 0 && *handle != INVALID_HANDLE_VALUE;
}

void CardSystemClose(CardHandle *handle) {
    if (*handle == INVALID_HANDLE_VALUE) return;
    // A handle that fails to close cannot be used again either: forgetting
    // it is all that is left to do.
    CloseHandle(*handle);
    *handle = INVALID_HANDLE_VALUE;
}
