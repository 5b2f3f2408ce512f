// SPDX-License-Identifier: MIT
#include "access_linux.h"

#include <grp.h>
#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include "file_lines_linux.h"
#include "udev_rule_linux.h"

// getgrouplist returns a negative value when the account has more groups than this, and getgroups
// then returns -1; either way that check reports the account out of the group.
enum { MAX_GROUPS = 256 };

// What FindInFile looks for, and where it puts what it found.
struct Marked {
    const char *marker;
    // When set, the marker counts only at the very start of the line.
    int anchored;
    const char *stop;
    char *found;
    size_t size;
};

static int TakeMarked(void *context, const char *line) {
    const Marked *marked = (const Marked *)context;
    const char *at = strstr(line, marked->marker);
    // A line without the marker, or one holding it elsewhere than at its start when anchored, is
    // no match.
    if (at == NULL || (marked->anchored && at != line)) return 0;
    at += strlen(marked->marker);
    // For "0::/user.slice/user-1000.slice/session-3.scope" with marker "/session-" and stop ".\n",
    // found becomes "3", cut to size when longer.
    snprintf(marked->found, marked->size, "%.*s", (int)strcspn(at, marked->stop), at);
    return 1;
}

// The text after marker on the first line that holds it (at the line's
// start only, when anchored), up to the first of the stop characters.
static int FindInFile(const char *path, const char *marker, int anchored, const char *stop, char *found, size_t size) {
    Marked marked = {marker, anchored, stop, found, size};
    return FileLineMatches(path, TakeMarked, &marked);
}

int SessionSeat(const char *cgroupFile, const char *sessionsDir, char *session, size_t sessionSize, char *seat,
                size_t seatSize) {
    // Cleared first, so seat reads "" on every early return and when the file has no SEAT= line.
    seat[0] = '\0';
    // An empty ID, as in "/session-.scope", counts as no session.
    if (!FindInFile(cgroupFile, "/session-", 0, ".\n", session, sessionSize) || session[0] == '\0') return 0;
    char path[512];
    snprintf(path, sizeof path, "%s/%s", sessionsDir, session);
    // Without a readable logind file for that ID, the process counts as in no session, even though
    // session was filled.
    if (access(path, R_OK) != 0) return 0;
    // A file without SEAT= still returns 1: a session that has no seat.
    FindInFile(path, "SEAT=", 1, "\n", seat, seatSize);
    return 1;
}

static int HasGroup(const gid_t *groups, int count, gid_t group) {
    for (int i = 0; i < count; i++) {
        if (groups[i] == group) return 1;
    }
    return 0;
}

// The account, and whether the group database and this process put it in
// the group.
static void GatherAccount(gid_t group, NodeFacts *facts) {
    // The effective uid is the one the node's permissions are checked against.
    const passwd *user = getpwuid(geteuid());
    facts->accountKnown = user != NULL;
    facts->uid = user != NULL ? user->pw_uid : geteuid();
    if (user != NULL) {
        snprintf(facts->account, sizeof facts->account, "%s", user->pw_name);
    } else {
        snprintf(facts->account, sizeof facts->account, "%u", (unsigned)facts->uid);
    }
    facts->access.account = facts->account;
    // Without the group both flags keep the 0 that AccessGather's memset gave them.
    if (!facts->access.groupExists) return;
    gid_t groups[MAX_GROUPS];
    int count = MAX_GROUPS;
    facts->access.accountInGroup = user != NULL && getgrouplist(user->pw_name, user->pw_gid, groups, &count) >= 0 &&
                                   HasGroup(groups, count, group);
    // The process's own groups can differ from the database's, since they are fixed when its
    // session opened.
    count = getgroups(MAX_GROUPS, groups);
    facts->access.processInGroup = getegid() == group || (count > 0 && HasGroup(groups, count, group));
}

void AccessGather(int statError, const struct stat *node, const char *rule, NodeFacts *facts) {
    // Zeroed first, so every fact not established below reads as absent.
    memset(facts, 0, sizeof *facts);
    facts->statError = statError;
    if (statError == 0) facts->node = *node;
    snprintf(facts->rule, sizeof facts->rule, "%s", rule != NULL ? rule : "");
    AccessFacts *access = &facts->access;
    access->ruleFound = rule != NULL;
    access->ruleGivesGroup = rule != NULL && RuleGivesGroup(rule, KVT7_ACCESS_GROUP);
    // getgrnam's answer lives until the next lookup: only its number is kept.
    const group *found = getgrnam(KVT7_ACCESS_GROUP);
    // The 0 is read only when the group is missing, and then groupExists keeps every group check
    // false.
    gid_t gid = found != NULL ? found->gr_gid : 0;
    access->groupExists = found != NULL;
    // 060 is the group's read and write bits: mode 0660 passes, 0640 does not.
    access->nodeForGroup = access->groupExists && statError == 0 && node->st_gid == gid && (node->st_mode & 060) == 060;
    GatherAccount(gid, facts);
    facts->inSession = SessionSeat("/proc/self/cgroup", "/run/systemd/sessions", facts->session,
                                   sizeof facts->session, facts->seat, sizeof facts->seat);
    // A seat needs both a known session and a non-empty SEAT= value.
    access->atSeat = facts->inSession && facts->seat[0] != '\0';
}

static void PrintAccount(FILE *out, const NodeFacts *facts) {
    if (facts->accountKnown) {
        fprintf(out, "  compte : %s (uid %u)", facts->account, (unsigned)facts->uid);
    } else {
        fprintf(out, "  compte : uid %s (inconnu du systeme)", facts->account);
    }
    if (!facts->access.groupExists) {
        fputs(", groupe " KVT7_ACCESS_GROUP " : inconnu du systeme\n", out);
        return;
    }
    fprintf(out, ", groupe " KVT7_ACCESS_GROUP " : %s, dans ce processus : %s\n",
            facts->access.accountInGroup ? "oui" : "non", facts->access.processInGroup ? "oui" : "non");
}

static void PrintSession(FILE *out, const NodeFacts *facts) {
    if (!facts->inSession) {
        fputs("  session : aucune session de connexion (service, cron ou systeme sans logind)\n", out);
    } else if (facts->access.atSeat) {
        fprintf(out, "  session : %s, siege %s\n", facts->session, facts->seat);
    } else {
        fprintf(out, "  session : %s, sans siege (SSH, su, runuser)\n", facts->session);
    }
}

void AccessPrint(FILE *out, const NodeFacts *facts) {
    fprintf(out, "  regle udev uaccess : %s%s\n", facts->access.ruleFound ? facts->rule : "aucune",
            facts->access.ruleGivesGroup ? " (et groupe " KVT7_ACCESS_GROUP ", 0660)" : "");
    PrintAccount(out, facts);
    PrintSession(out, facts);
}
