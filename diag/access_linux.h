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

// Fills facts on the account, its groups and its session, and prints them,
// indented. node is the node's status, NULL when it could not be had; rule
// the udev rule found, NULL when none.
void AccessGather(FILE *out, const struct stat *node, const char *rule, AccessFacts *facts);

#endif
