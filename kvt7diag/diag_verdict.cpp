// SPDX-License-Identifier: MIT
// What the search reported, recorded apart from the account printed of it,
// and the verdict read from that record.
#include <string.h>

#include "diag_report.h"
#include "diag_system.h"

const char *DiagModeText(CardOpenMode mode) {
    // Any mode other than CARD_FOR_WRITING is said as reading.
    return mode == CARD_FOR_WRITING ? "en ecriture" : "en lecture";
}

void DiagEscape(const char *text, char *escaped, size_t size) {
    size_t used = 0;
    escaped[used++] = '"';
    // Stopping while used + 6 < size leaves room for the longest piece, a four-byte \xNN, then the
    // closing quote and the NUL; a longer text is cut there.
    for (const unsigned char *c = (const unsigned char *)text; *c != '\0' && used + 6 < size; c++) {
        if (*c == '"' || *c == '\\') {
            // A quote or a backslash gets a backslash before it, so " becomes \".
            used += (size_t)snprintf(escaped + used, size - used, "\\%c", *c);
        } else if (*c >= 0x20 && *c < 0x7F) {
            escaped[used++] = (char)*c;
        } else {
            // Any other byte below 0x20 or from 0x7F up becomes a hex escape: a newline, 0x0A, is
            // written as \x0a.
            used += (size_t)snprintf(escaped + used, size - used, "\\x%02x", *c);
        }
    }
    escaped[used++] = '"';
    escaped[used] = '\0';
}

void DiagSummaryReset(DiagSummary *summary) {
    // The memset empties the counts, the text and failureNode; the indexes are then set to -1, as
    // 0 is a real interface.
    memset(summary, 0, sizeof *summary);
    summary->acceptedIndex = -1;
    summary->refusedIndex = -1;
    summary->unreadableIndex = -1;
    summary->failureIndex = -1;
}


void DiagRecord(DiagSummary *summary, const CardSearchReport *report) {
    int index = (int)report->index;
    // interfacesSeen is one more than the highest index reported: after reports on interfaces 0 to
    // 2 it is 3.
    if (summary->interfacesSeen <= report->index) summary->interfacesSeen = report->index + 1;
    switch (report->step) {
    case CARD_STEP_IDS_UNREADABLE:
    case CARD_STEP_PATH_UNREADABLE:
        // unreadableIndex keeps the first such interface, while failureIndex follows the latest,
        // which the memory verdict names.
        if (summary->unreadableIndex < 0) summary->unreadableIndex = index;
        summary->failureIndex = index;
        break;
    case CARD_STEP_OPEN_FAILED:
        // An open failure overwrites any earlier failure; the node's facts are gathered by
        // diag_report's Observe, not here.
        summary->failureIndex = index;
        summary->failureMode = report->mode;
        summary->failureError = report->error;
        break;
    case CARD_STEP_IDENTIFIED:
        // A later accepted card replaces an earlier one's index.
        if (report->accepted) {
            summary->acceptedIndex = index;
        } else if (summary->refusedIndex < 0) {
            summary->refusedIndex = index;
            snprintf(summary->refusedText, sizeof summary->refusedText, "%s", report->text);
        }
        break;
    case CARD_STEP_NOT_A_CARD:
    case CARD_STEP_IDENTIFYING:
        break;
    }
}

static void Verdict(FILE *out, int result, const char *why, const char *advice) {
    if (result == CARD_OK) {
        fprintf(out, "Verdict : code 0, %s\n", why);
    } else {
        fprintf(out, "Verdict : Erreur=%d, %s\n", result, why);
    }
    fprintf(out, "A faire : %s\n", advice);
}

// Why no card was accepted: the first card refused, else the first
// interface that could not be examined, else there was no card at all.
static void NotFoundVerdict(FILE *out, const DiagSummary *summary) {
    // The escaped text plus room for the sentence around it.
    char why[DIAG_ESCAPED_SIZE + 128];
    const char *advice = "debrancher et rebrancher la carte.";
    // A refused card that gave a text carries other firmware; one that gave none stayed silent,
    // which the next branch reports.
    if (summary->refusedIndex >= 0 && summary->refusedText[0] != '\0') {
        char escaped[DIAG_ESCAPED_SIZE];
        DiagEscape(summary->refusedText, escaped, sizeof escaped);
        snprintf(why, sizeof why, "la carte de l'interface %d porte un autre micrologiciel : %s.",
                 summary->refusedIndex, escaped);
        advice = "y charger le micrologiciel " CARD_IDENTIFICATION_PREFIX ", ou brancher une autre carte.";
    } else if (summary->refusedIndex >= 0) {
        snprintf(why, sizeof why, "la carte de l'interface %d n'a pas repondu a l'identification.",
                 summary->refusedIndex);
    } else if (summary->unreadableIndex >= 0) {
        snprintf(why, sizeof why, "l'interface %d n'a pas pu etre examinee.", summary->unreadableIndex);
    } else {
        // No card was refused and every interface could be examined, so none of them was a card.
        snprintf(why, sizeof why, "aucune carte KVT7Lonx3 parmi %u interface(s) HID.", summary->interfacesSeen);
        advice = "brancher la carte (verifier le cable USB).";
    }
    Verdict(out, CARD_NOT_FOUND, why, advice);
}

int DiagPrintVerdict(FILE *out, int result, const DiagSummary *summary) {
    char why[256];
    const char *advice = "";
    switch (result) {
    case CARD_OK:
        snprintf(why, sizeof why, "kvt7test trouvera la carte de l'interface %d.", summary->acceptedIndex);
        advice = "rien, lancer kvt7test.";
        break;
    // NotFoundVerdict prints its own verdict, so this case returns here instead of reaching the
    // shared Verdict call below.
    case CARD_NOT_FOUND: NotFoundVerdict(out, summary); return DIAG_EXIT_REFUSED;
    case CARD_NO_SETUP_LIBRARY:
        snprintf(why, sizeof why, "%s", DiagNoSetupReason());
        advice = DiagNoSetupAdvice();
        break;
    case CARD_NO_MEMORY:
        snprintf(why, sizeof why, "memoire insuffisante pendant la recherche (interface %d).", summary->failureIndex);
        advice = "fermer des programmes et relancer.";
        break;
    case CARD_OPEN_FAILED:
        snprintf(why, sizeof why, "la carte de l'interface %d ne s'ouvre pas %s.", summary->failureIndex,
                 DiagModeText(summary->failureMode));
        advice = DiagOpenAdvice(summary->failureError, &summary->failureNode);
        break;
    }
    Verdict(out, result, why, advice);
    // Every result but CARD_OK gives 1; status 2 comes only from the alarm's handler in
    // diag_linux.cpp.
    return result == CARD_OK ? DIAG_EXIT_ACCEPTED : DIAG_EXIT_REFUSED;
}
