// SPDX-License-Identifier: MIT
#include "fake_diag_system.h"

#include "diag_system.h"
#include "fake_card_system.h"

FakeDiag gFakeDiag;

void DiagPrintOpenError(FILE *out, CardSystemError error) { fprintf(out, "error %d", (int)error); }

// The node's facts are its path: the account prints them and the advice
// names them, so that both show they read what was gathered into the
// summary.
void DiagGatherNodeFacts(const char *path, DiagNodeFacts *facts) {
    snprintf(facts->account, sizeof facts->account, "%s", path);
}

void DiagPrintNodeFacts(FILE *out, const DiagNodeFacts *facts) { fprintf(out, "  details of %s\n", facts->account); }

const char *DiagOpenAdvice(CardSystemError error, const DiagNodeFacts *facts) {
    static char advice[128];
    snprintf(advice, sizeof advice, "%s%s%s", error == 13 ? "open advice 13" : "other open advice",
             facts->account[0] != '\0' ? " for " : "", facts->account);
    return advice;
}

const char *DiagNoSetupReason(void) { return "no setup reason"; }

const char *DiagNoSetupAdvice(void) { return "no setup advice"; }

void DiagWaitBegin(FILE *out, const char *) {
    fputs(" (waiting)\n", out);
    gFakeDiag.waitsBegun++;
    gFakeDiag.writesBeforeWait = gFake.writes.size();
}

void DiagWaitEnd(void) { gFakeDiag.waitsEnded++; }
