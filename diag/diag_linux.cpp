// SPDX-License-Identifier: MIT
// kvt7diag on Linux: errno's text, the hidraw node's owner and mode and the
// udev rule that would open it to the user, and an alarm that ends a wait
// for a silent card.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console.h"
#include "diag_report.h"
#include "diag_system.h"
#include "signal_action_linux.h"
#include "udev_rule_linux.h"

// How long a card may stay silent after the identify command.
enum { ANSWER_SECONDS = 5 };

void DiagPrintOpenError(FILE *out, CardSystemError error) {
    fprintf(out, "%s (errno %d)", strerror(error), error);
}

static void ModeText(mode_t mode, char text[11]) {
    static const char kRights[] = "rwxrwxrwx";
    text[0] = S_ISCHR(mode) ? 'c' : S_ISDIR(mode) ? 'd' : S_ISREG(mode) ? '-' : '?';
    for (int bit = 0; bit < 9; bit++) text[1 + bit] = (mode & (0400 >> bit)) ? kRights[bit] : '-';
    text[10] = '\0';
}

void DiagPrintNodeDetails(FILE *out, const char *path) {
    struct stat node;
    if (stat(path, &node) != 0) {
        fprintf(out, "  noeud : %s\n", strerror(errno));
    } else {
        char mode[11];
        ModeText(node.st_mode, mode);
        fprintf(out, "  noeud : proprietaire %u, groupe %u, mode %s (%04o)\n", (unsigned)node.st_uid,
                (unsigned)node.st_gid, mode, (unsigned)(node.st_mode & 07777));
    }
    char rule[512];
    int found = FindCardUaccessRule(kUdevRuleDirs, UDEV_RULE_DIR_COUNT, rule, sizeof rule);
    fprintf(out, "  regle udev uaccess : %s\n", found ? rule : "aucune");
}

// The rule is looked up again rather than remembered from the account: the
// advice then stands on its own, whatever was printed before it.
const char *DiagOpenAdvice(CardSystemError error) {
    if (error == EACCES || error == EPERM) {
        char rule[512];
        if (FindCardUaccessRule(kUdevRuleDirs, UDEV_RULE_DIR_COUNT, rule, sizeof rule)) return "rebrancher la carte et travailler a la session locale (la regle y donne acces), ou lancer en root.";
        return "installer la regle udev 70-kvt7lonx3.rules (paquet kvt7test) puis rebrancher la carte, ou lancer en root.";
    }
    if (error == ENOENT || error == ENODEV || error == ENXIO) return "la carte a ete debranchee : la rebrancher.";
    return "voir la raison ci-dessus.";
}

const char *DiagNoSetupReason(void) {
    return "pas de /sys/class/hidraw : le noyau ne presente aucune interface HID brute (hidraw).";
}

const char *DiagNoSetupAdvice(void) {
    return "charger les modules HID (modprobe hid-generic) ou utiliser un noyau avec hidraw.";
}

// What the alarm prints before it ends the process; written in full before
// the alarm is set, so that the handler only writes (ConsoleWrite calls
// nothing but write and poll). A message that cannot be written is lost:
// the exit status still tells.
static const char *gGiveUp;
static size_t gGiveUpLength;

static void GiveUp(int) {
    ConsoleWrite(gGiveUp, gGiveUpLength);
    _exit(DIAG_EXIT_NO_ANSWER);
}

// The account goes to standard output (kvt7diag's main), where the alarm
// writes too.
void DiagWaitBegin(FILE *out, const char *giveUp) {
    fprintf(out, " (%d s au plus)\n", ANSWER_SECONDS);
    // The alarm's message must follow what was printed so far.
    fflush(out);
    gGiveUp = giveUp;
    gGiveUpLength = strlen(giveUp);
    if (SignalSetAction(SIGALRM, GiveUp, 0, SIGNAL_BLOCK_NONE) != 0) {
        fprintf(out, "  (sans limite de temps : %s ; Ctrl+C pour arreter)\n", strerror(errno));
        return;
    }
    alarm(ANSWER_SECONDS);
}

void DiagWaitEnd(void) {
    alarm(0);
}
