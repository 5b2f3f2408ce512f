// SPDX-License-Identifier: MIT
// kvt7diag on Windows: GetLastError's code and the system's message for it.
// The wait for a card's answer cannot be bounded here (the read is
// synchronous, as kvt7test's): the operator is told how to end it.
#include <string.h>

#include <windows.h>

#include "diag_system.h"

void DiagPrintOpenError(FILE *out, CardSystemError error) {
    char message[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, message,
                                  sizeof message, NULL);
    // The system's messages end with a full stop and a line break.
    while (length > 0 && strchr("\r\n. ", message[length - 1]) != NULL) length--;
    message[length] = '\0';
    fprintf(out, "code %lu%s%s", (unsigned long)error, length > 0 ? ", " : "", message);
}

void DiagGatherNodeFacts(const char *, DiagNodeFacts *) {}

void DiagPrintNodeFacts(FILE *, const DiagNodeFacts *) {}

const char *DiagOpenAdvice(CardSystemError error, const DiagNodeFacts *) {
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
        return "fermer le programme qui tient la carte, puis relancer.";
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DEVICE_NOT_CONNECTED)
        return "la carte a ete debranchee : la rebrancher.";
    return "voir la raison ci-dessus.";
}

const char *DiagNoSetupReason(void) {
    return "setupapi.dll est absente ou incomplete.";
}

const char *DiagNoSetupAdvice(void) {
    return "reparer l'installation de Windows (setupapi.dll du systeme).";
}

void DiagWaitBegin(FILE *out, const char *) {
    fputs(" (Ctrl+C pour arreter)\n", out);
    fflush(out);
}

void DiagWaitEnd(void) {}
