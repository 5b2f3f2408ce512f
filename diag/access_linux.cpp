// SPDX-License-Identifier: MIT
#include "access_linux.h"

#include <grp.h>
#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include "udev_rule_linux.h"

// Bounds both group lists below; an account in more groups makes getgrouplist fail, and then
// accountInGroup reads 0.
enum { MAX_GROUPS = 256 };

// The text after marker on the first line that holds it (at the line's
// start only, when anchored), up to the first of the stop characters.
static int FindInFile(const char *path, const char *marker, int anchored, const char *stop, char *found, size_t size) {
    // Returns 0 when the file cannot be opened or no line holds marker; found is written only on a
    // match and truncated to size.
    FILE *file = fopen(path, "r");
    if (file == NULL) return 0;
    char line[512];
    int matched = 0;
    while (!matched && fgets(line, sizeof line, file) != NULL) {
        const char *at = strstr(line, marker);
        if (at == NULL || (anchored && at != line)) continue;
        at += strlen(marker);
        // For "0::/user.slice/user-1000.slice/session-3.scope" with stop ".\n", found is "3".
        snprintf(found, size, "%.*s", (int)strcspn(at, stop), at);
        matched = 1;
    }
    fclose(file);
    return matched;
}

int SessionSeat(const char *cgroupFile, const char *sessionsDir, char *session, size_t sessionSize, char *seat,
                size_t seatSize) {
    seat[0] = '\0';
    // An empty session would make the path below the sessions directory itself.
    if (!FindInFile(cgroupFile, "/session-", 0, ".\n", session, sessionSize) || session[0] == '\0') return 0;
    char path[512];
    snprintf(path, sizeof path, "%s/%s", sessionsDir, session);
    // A session without a readable logind file counts as no session.
    if (access(path, R_OK) != 0) return 0;
    // Its result is not needed: with no SEAT= line, seat keeps the "" set above.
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
static void GatherAccount(FILE *out, gid_t group, AccessFacts *facts) {
    // Static because facts->account points at it after return; the next call overwrites it.
    static char account[64];
    const passwd *user = getpwuid(geteuid());
    if (user != NULL) {
        snprintf(account, sizeof account, "%s", user->pw_name);
        fprintf(out, "  compte : %s (uid %u)", account, (unsigned)user->pw_uid);
    } else {
        snprintf(account, sizeof account, "%u", (unsigned)geteuid());
        fprintf(out, "  compte : uid %s (inconnu du systeme)", account);
    }
    facts->account = account;
    if (!facts->groupExists) {
        fputs(", groupe " KVT7_ACCESS_GROUP " : inconnu du systeme\n", out);
        return;
    }
    gid_t groups[MAX_GROUPS];
    int count = MAX_GROUPS;
    // The database's answer, which a new login would give; count is in-out, and a list larger than
    // MAX_GROUPS makes the call return -1.
    facts->accountInGroup = user != NULL && getgrouplist(user->pw_name, user->pw_gid, groups, &count) >= 0 &&
                            HasGroup(groups, count, group);
    count = getgroups(MAX_GROUPS, groups);
    // The process's own groups, which change only with a new login; getgroups need not list the
    // effective group, hence its separate check, and it returns -1 when the list exceeds
    // MAX_GROUPS.
    facts->processInGroup = getegid() == group || (count > 0 && HasGroup(groups, count, group));
    fprintf(out, ", groupe " KVT7_ACCESS_GROUP " : %s, dans ce processus : %s\n", facts->accountInGroup ? "oui" : "non",
            facts->processInGroup ? "oui" : "non");
}

static void GatherSession(FILE *out, AccessFacts *facts) {
    char session[64], seat[64];
    if (!SessionSeat("/proc/self/cgroup", "/run/systemd/sessions", session, sizeof session, seat, sizeof seat)) {
        fputs("  session : aucune session de connexion (service, cron ou systeme sans logind)\n", out);
        return;
    }
    facts->atSeat = seat[0] != '\0';
    if (facts->atSeat) {
        fprintf(out, "  session : %s, siege %s\n", session, seat);
    } else {
        fprintf(out, "  session : %s, sans siege (SSH, su, runuser)\n", session);
    }
}

void AccessGather(FILE *out, const struct stat *node, const char *rule, AccessFacts *facts) {
    // Every fact not found below, such as atSeat outside a session, stays 0.
    memset(facts, 0, sizeof *facts);
    facts->ruleFound = rule != NULL;
    facts->ruleGivesGroup = rule != NULL && RuleGivesGroup(rule, KVT7_ACCESS_GROUP);
    fprintf(out, "  regle udev uaccess : %s%s\n", rule != NULL ? rule : "aucune",
            facts->ruleGivesGroup ? " (et groupe " KVT7_ACCESS_GROUP ", 0660)" : "");
    // getgrnam's answer lives until the next lookup: only its number is kept.
    const group *found = getgrnam(KVT7_ACCESS_GROUP);
    // The 0 is never used as a group: groupExists guards both nodeForGroup and the membership
    // checks.
    gid_t gid = found != NULL ? found->gr_gid : 0;
    facts->groupExists = found != NULL;
    // 060 requires both group read and group write.
    facts->nodeForGroup = facts->groupExists && node != NULL && node->st_gid == gid && (node->st_mode & 060) == 060;
    GatherAccount(out, gid, facts);
    GatherSession(out, facts);
}
