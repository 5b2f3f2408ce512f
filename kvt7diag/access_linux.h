// SPDX-License-Identifier: MIT
// What Linux tells of the account that runs kvt7diag, its groups and its
// login session, for the advice on a node it may not open.
#ifndef KVT7_ACCESS_LINUX_H
#define KVT7_ACCESS_LINUX_H

#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>

#include "access_advice.h"

// The logind session that this process's control group names
// (".../session-ID.scope" in cgroupFile) and the seat that logind's file
// for it (sessionsDir/ID, "SEAT=") gives, "" when none. Returns 0 when the
// process is in no session that logind knows.
int SessionSeat(const char *cgroupFile, const char *sessionsDir, char *session, size_t sessionSize, char *seat,
                size_t seatSize);

// What Linux tells of a node that would not open, of its udev rule and of
// the account and session that tried: gathered whole before a word of it is
// printed, so that the account and the advice read the same facts.
struct NodeFacts {
    int statError;           // stat's errno on the node, 0 when its status was had
    struct stat node;        // that status
    char rule[512];          // the udev rule file that tags the card uaccess, "" when none
    char account[64];        // the account's name, or its uid as text
    int accountKnown;        // the user database knows the account
    uid_t uid;
    int inSession;           // logind knows this process's session
    char session[64];
    char seat[64];           // that session's seat, "" when none
    AccessFacts access;      // what the advice reads; its account points at account above
};

// Fills facts on the node, the rule, the account, its groups and its
// session, printing nothing. statError is stat's errno on the node (0 when
// node holds its status); rule the udev rule found, NULL when none.
void AccessGather(int statError, const struct stat *node, const char *rule, NodeFacts *facts);

// Prints, indented, what facts say of the rule, the account and the session.
void AccessPrint(FILE *out, const NodeFacts *facts);

#endif
