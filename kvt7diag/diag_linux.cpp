// SPDX-License-Identifier: MIT
// kvt7diag on Linux: errno's text, the hidraw node's owner and mode, the
// udev rule that would open it to the user and what keeps it from this
// account, and an alarm that ends a wait for a silent card.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "access_linux.h"
#include "console.h"
#include "diag_report.h"
#include "diag_system.h"
#include "signal_linux.h"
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

void DiagGatherNodeFacts(const char *path, DiagNodeFacts *facts) {
    struct stat node;
    int statError = stat(path, &node) == 0 ? 0 : errno;
    char rule[512];
    int ruleFound = FindCardUaccessRule(kUdevRuleDirs, UDEV_RULE_DIR_COUNT, rule, sizeof rule);
    AccessGather(statError, &node, ruleFound ? rule : NULL, facts);
}

void DiagPrintNodeFacts(FILE *out, const DiagNodeFacts *facts) {
    if (facts->statError != 0) {
        fprintf(out, "  noeud : %s\n", strerror(facts->statError));
    } else {
        char mode[11];
        ModeText(facts->node.st_mode, mode);
        fprintf(out, "  noeud : proprietaire %u, groupe %u, mode %s (%04o)\n", (unsigned)facts->node.st_uid,
                (unsigned)facts->node.st_gid, mode, (unsigned)(facts->node.st_mode & 07777));
    }
    AccessPrint(out, facts);
}

const char *DiagOpenAdvice(CardSystemError error, const DiagNodeFacts *facts) {
    if (error == EACCES || error == EPERM) {
        static char advice[512];
        AccessAdvice(&facts->access, advice, sizeof advice);
        return advice;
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
    if (SignalHandleOnce(SIGALRM, GiveUp) != 0) {
        fprintf(out, "  (sans limite de temps : %s ; Ctrl+C pour arreter)\n", strerror(errno));
        return;
    }
    alarm(ANSWER_SECONDS);
}

void DiagWaitEnd(void) {
    alarm(0);
}
