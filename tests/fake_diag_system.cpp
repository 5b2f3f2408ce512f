// SPDX-License-Identifier: MIT
#include "fake_diag_system.h"

#include "diag_system.h"
#include "fake_card_system.h"

FakeDiag gFakeDiag;

void DiagPrintOpenError(FILE *out, CardSystemError error) { fprintf(out, "error %d", (int)error); }

void DiagGatherNodeFacts(const char *path, DiagNodeFacts *) { gFakeDiag.gatheredPath = path; }

void DiagPrintNodeFacts(FILE *out, const DiagNodeFacts *) { fprintf(out, "  details of %s\n", gFakeDiag.gatheredPath); }

const char *DiagOpenAdvice(CardSystemError error, const DiagNodeFacts *) { return error == 13 ? "open advice 13" : "other open advice"; }

const char *DiagNoSetupReason(void) { return "no setup reason"; }

const char *DiagNoSetupAdvice(void) { return "no setup advice"; }

void DiagWaitBegin(FILE *out, const char *) {
    fputs(" (waiting)\n", out);
    gFakeDiag.waitsBegun++;
    gFakeDiag.writesBeforeWait = gFake.writes.size();
}

void DiagWaitEnd(void) { gFakeDiag.waitsEnded++; }
