// SPDX-License-Identifier: MIT
// The account of the search, step by step as it reports them; what the
// verdict needs is recorded beside it (diag_verdict.cpp).
#include "diag_report.h"

#include <string.h>

#include "card_search.h"
#include "diag_system.h"

// The heading of an interface, printed at its first step. The search
// fetches the path of a card's interface only; for the others it is asked
// here, as the operator wants to know which node is which. That path is the
// one of the interface the search is examining: on Windows the only one
// that can be asked for (card_system.h).
static void PrintHeading(FILE *out, const CardSearchReport *report) {
    const char *path = report->path;
    if (path == NULL && report->step != CARD_STEP_PATH_UNREADABLE &&
        CardInterfacePath(report->index, &path) != CARD_FETCHED)
        path = NULL;
    fprintf(out, "Interface %u : %s\n", report->index, path != NULL ? path : "(chemin illisible)");
    if (report->hardwareId != NULL) fprintf(out, "  identifiant : %s\n", report->hardwareId);
}

static void PrintUnreadable(FILE *out, const char *what, const CardSearchReport *report) {
    fprintf(out, "  %s : illisible%s\n", what, report->fetched == CARD_FETCH_NO_MEMORY ? " (memoire insuffisante)" : "");
}

static void PrintOpenFailure(const DiagAccount *account, const CardSearchReport *report) {
    fprintf(account->out, "  ouverture %s : echec, ", DiagModeText(report->mode));
    DiagPrintOpenError(account->out, report->error);
    fputc('\n', account->out);
    DiagPrintNodeFacts(account->out, &account->summary.failureNode);
}

// Printed and the process ended by the system's side if the card stays
// silent: kvt7test would wait for it for ever. The text is made whole
// before the wait, in storage of its own, because the system's side may
// have to write it from a signal handler, where nothing may be formatted
// or allocated (diag_linux.cpp).
static void WaitForAnswer(FILE *out, const CardSearchReport *report) {
    static char giveUp[256];
    snprintf(giveUp, sizeof giveUp,
             "  identification : pas de reponse, abandon\n"
             "Verdict : la carte de l'interface %u ne repond pas ; kvt7test l'attendrait sans fin.\n"
             "A faire : debrancher et rebrancher la carte.\n",
             report->index);
    fputs("  identification : attente de la reponse", out);
    DiagWaitBegin(out, giveUp);
}

static void PrintIdentification(FILE *out, const CardSearchReport *report) {
    DiagWaitEnd();
    if (report->text[0] == '\0') {
        fputs("  identification : aucun texte (pas de reponse lisible)\n", out);
        return;
    }
    char escaped[DIAG_ESCAPED_SIZE];
    DiagEscape(report->text, escaped, sizeof escaped);
    fprintf(out, "  identification : %s (%u caracteres) : %s\n", escaped, (unsigned)strlen(report->text),
            report->accepted ? "acceptee" : "refusee, il faut \"" CARD_IDENTIFICATION_PREFIX "\" au debut");
}

static void Observe(void *context, const CardSearchReport *report) {
    DiagAccount *account = (DiagAccount *)context;
    FILE *out = account->out;
    int firstStep = report->index >= account->summary.interfacesSeen;
    DiagRecord(&account->summary, report);
    // What the system says of a node that would not open is recorded beside
    // the report, before anything is printed of either: the account and the
    // verdict's advice read the same record.
    if (report->step == CARD_STEP_OPEN_FAILED) DiagGatherNodeFacts(report->path, &account->summary.failureNode);
    if (firstStep) PrintHeading(out, report);
    switch (report->step) {
    case CARD_STEP_IDS_UNREADABLE: PrintUnreadable(out, "identifiant", report); break;
    case CARD_STEP_NOT_A_CARD: fputs("  pas une carte KVT7Lonx3\n", out); break;
    case CARD_STEP_PATH_UNREADABLE: PrintUnreadable(out, "chemin", report); break;
    case CARD_STEP_OPEN_FAILED: PrintOpenFailure(account, report); break;
    case CARD_STEP_IDENTIFYING: WaitForAnswer(out, report); break;
    case CARD_STEP_IDENTIFIED: PrintIdentification(out, report); break;
    }
}

int DiagSearch(DiagAccount *account, FILE *out) {
    account->out = out;
    DiagSummaryReset(&account->summary);
    fputs("kvt7diag : recherche de la carte KVT7Lonx3 (" CARD_VENDOR_HEX ":" CARD_PRODUCT_HEX ") comme kvt7test\n", out);
    CardSearchSettings settings = kCardSearchDefaults;
    settings.observer = Observe;
    settings.context = account;
    return CardSearch(&settings).code;
}

int DiagVerdict(const DiagAccount *account, int result) {
    return DiagPrintVerdict(account->out, result, &account->summary);
}
