#include "diag_report.h"

#include <string.h>

#include "card_observer.h"
#include "diag_system.h"

static FILE *gOut;

// Room for a card's text with every byte escaped, and the quotes.
enum { ESCAPED_SIZE = 4 * CARD_TEXT_SIZE + 3 };

// What the verdict needs to know of the search.
static unsigned gInterfacesSeen;
static int gRefusedIndex;  // the first card whose identification was refused, or -1
static char gRefusedText[ESCAPED_SIZE];  // its text, escaped; empty when it gave none
static int gUnreadableIndex;  // the first interface whose ID list or path was not delivered, or -1
// The step that ended the search: a failed open, or memory missing.
static unsigned gFailureIndex;
static CardOpenMode gFailureMode;
static CardSystemError gFailureError;

static const char *ModeText(CardOpenMode mode) {
    return mode == CARD_FOR_WRITING ? "en ecriture" : "en lecture";
}

// The card's text between quotes, its unprintable bytes (and the quote and
// backslash) escaped, so that what the card answered shows whatever it is.
static void Escape(const char *text, char *escaped, size_t size) {
    size_t used = 0;
    escaped[used++] = '"';
    for (const unsigned char *c = (const unsigned char *)text; *c != '\0' && used + 6 < size; c++) {
        if (*c == '"' || *c == '\\') {
            used += (size_t)snprintf(escaped + used, size - used, "\\%c", *c);
        } else if (*c >= 0x20 && *c < 0x7F) {
            escaped[used++] = (char)*c;
        } else {
            used += (size_t)snprintf(escaped + used, size - used, "\\x%02x", *c);
        }
    }
    escaped[used++] = '"';
    escaped[used] = '\0';
}

// The heading of an interface, once, at its first step. The search fetches
// the path of a card's interface only; for the others it is asked here, as
// the operator wants to know which node is which.
static void PrintHeading(const CardSearchReport *report) {
    if (gInterfacesSeen > report->index) return;
    gInterfacesSeen = report->index + 1;
    const char *path = report->path;
    if (path == NULL && report->step != CARD_STEP_PATH_UNREADABLE &&
        CardSetupInterfacePath(report->index, &path) != CARD_FETCHED)
        path = NULL;
    fprintf(gOut, "Interface %u : %s\n", report->index, path != NULL ? path : "(chemin illisible)");
    if (report->hardwareId != NULL) fprintf(gOut, "  identifiant : %s\n", report->hardwareId);
}

static void PrintUnreadable(const char *what, const CardSearchReport *report) {
    fprintf(gOut, "  %s : illisible%s\n", what, report->fetched == CARD_FETCH_NO_MEMORY ? " (memoire insuffisante)" : "");
    if (gUnreadableIndex < 0) gUnreadableIndex = (int)report->index;
    gFailureIndex = report->index;
}

static void PrintOpenFailure(const CardSearchReport *report) {
    fprintf(gOut, "  ouverture %s : echec, ", ModeText(report->mode));
    DiagPrintOpenError(gOut, report->error);
    fputc('\n', gOut);
    DiagPrintNodeDetails(gOut, report->path);
    gFailureIndex = report->index;
    gFailureMode = report->mode;
    gFailureError = report->error;
}

// Printed and the process ended by the system's side if the card stays
// silent: kvt7test would wait for it for ever.
static void WaitForAnswer(const CardSearchReport *report) {
    static char giveUp[256];
    snprintf(giveUp, sizeof giveUp,
             "  identification : pas de reponse, abandon\n"
             "Verdict : la carte de l'interface %u ne repond pas ; kvt7test l'attendrait sans fin.\n"
             "A faire : debrancher et rebrancher la carte.\n",
             report->index);
    fputs("  identification : attente de la reponse", gOut);
    DiagWaitBegin(gOut, giveUp);
}

static void PrintIdentification(const CardSearchReport *report) {
    DiagWaitEnd();
    char escaped[ESCAPED_SIZE];
    Escape(report->text, escaped, sizeof escaped);
    int silent = report->text[0] == '\0';
    if (silent) {
        fputs("  identification : aucun texte (pas de reponse lisible)\n", gOut);
    } else {
        fprintf(gOut, "  identification : %s (%u caracteres) : %s\n", escaped, (unsigned)strlen(report->text),
                report->accepted ? "acceptee" : "refusee, il faut \"" CARD_IDENTIFICATION_PREFIX "\" au debut");
    }
    if (!report->accepted && gRefusedIndex < 0) {
        gRefusedIndex = (int)report->index;
        strcpy(gRefusedText, silent ? "" : escaped);
    }
}

static void Observe(const CardSearchReport *report) {
    PrintHeading(report);
    switch (report->step) {
    case CARD_STEP_IDS_UNREADABLE: PrintUnreadable("identifiant", report); break;
    case CARD_STEP_NOT_A_CARD: fputs("  pas une carte KVT7Lonx3\n", gOut); break;
    case CARD_STEP_PATH_UNREADABLE: PrintUnreadable("chemin", report); break;
    case CARD_STEP_OPEN_FAILED: PrintOpenFailure(report); break;
    case CARD_STEP_IDENTIFYING: WaitForAnswer(report); break;
    case CARD_STEP_IDENTIFIED: PrintIdentification(report); break;
    }
}

void DiagBegin(FILE *out) {
    gOut = out;
    gInterfacesSeen = 0;
    gRefusedIndex = -1;
    gUnreadableIndex = -1;
    gRefusedText[0] = '\0';
    fputs("kvt7diag : recherche de la carte KVT7Lonx3 (" CARD_VENDOR_HEX ":" CARD_PRODUCT_HEX ") comme kvt7test\n", gOut);
    CardSearchObserver = Observe;
}

static void Verdict(int result, const char *why, const char *advice) {
    if (result == CARD_OK) {
        fprintf(gOut, "Verdict : code 0, %s\n", why);
    } else {
        fprintf(gOut, "Verdict : Erreur=%d, %s\n", result, why);
    }
    fprintf(gOut, "A faire : %s\n", advice);
}

static void NotFoundVerdict(void) {
    char why[ESCAPED_SIZE + 128];
    if (gRefusedIndex >= 0 && gRefusedText[0] != '\0') {
        snprintf(why, sizeof why, "la carte de l'interface %d porte un autre micrologiciel : %s.", gRefusedIndex,
                 gRefusedText);
        Verdict(CARD_NOT_FOUND, why, "y charger le micrologiciel " CARD_IDENTIFICATION_PREFIX ", ou brancher une autre carte.");
    } else if (gRefusedIndex >= 0) {
        snprintf(why, sizeof why, "la carte de l'interface %d n'a pas repondu a l'identification.", gRefusedIndex);
        Verdict(CARD_NOT_FOUND, why, "debrancher et rebrancher la carte.");
    } else if (gUnreadableIndex >= 0) {
        snprintf(why, sizeof why, "l'interface %d n'a pas pu etre examinee.", gUnreadableIndex);
        Verdict(CARD_NOT_FOUND, why, "debrancher et rebrancher la carte.");
    } else {
        snprintf(why, sizeof why, "aucune carte KVT7Lonx3 parmi %u interface(s) HID.", gInterfacesSeen);
        Verdict(CARD_NOT_FOUND, why, "brancher la carte (verifier le cable USB).");
    }
}

int DiagVerdict(int result) {
    CardSearchObserver = NULL;
    char why[256];
    switch (result) {
    case CARD_OK:
        snprintf(why, sizeof why, "kvt7test trouvera la carte de l'interface %u.", gInterfacesSeen - 1);
        Verdict(result, why, "rien, lancer kvt7test.");
        break;
    case CARD_NOT_FOUND: NotFoundVerdict(); break;
    case CARD_NO_SETUP_LIBRARY: Verdict(result, DiagNoSetupReason(), DiagNoSetupAdvice()); break;
    case CARD_NO_MEMORY:
        snprintf(why, sizeof why, "memoire insuffisante pendant la recherche (interface %u).", gFailureIndex);
        Verdict(result, why, "fermer des programmes et relancer.");
        break;
    case CARD_OPEN_FAILED:
        snprintf(why, sizeof why, "la carte de l'interface %u ne s'ouvre pas %s.", gFailureIndex,
                 ModeText(gFailureMode));
        Verdict(result, why, DiagOpenAdvice(gFailureError));
        break;
    }
    return result == CARD_OK ? DIAG_EXIT_ACCEPTED : DIAG_EXIT_REFUSED;
}
