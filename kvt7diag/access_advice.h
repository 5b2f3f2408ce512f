// SPDX-License-Identifier: MIT
// Why an account may not open the card's node, from what the system says of
// the rule, the node, the account and its session: the udev rule gives the
// node to the user at the seat (uaccess) and to the group plugdev (0660),
// for the accounts that have no seat (SSH, cron, services).
#ifndef KVT7_ACCESS_ADVICE_H
#define KVT7_ACCESS_ADVICE_H

#include <stddef.h>

#define KVT7_ACCESS_GROUP "plugdev"

struct AccessFacts {
    const char *account;  // the account's name, or its uid as text
    int ruleFound;        // a udev rule tags the card uaccess
    int ruleGivesGroup;   // that rule gives the node to the group too
    int groupExists;      // the system knows the group
    int nodeForGroup;     // the node belongs to the group, which may read and write it
    int accountInGroup;   // the group database lists the account in it
    int processInGroup;   // this process has the group (its session was opened after)
    int atSeat;           // this process's login session has a seat
};

// The operator's next step, one line, into advice.
void AccessAdvice(const AccessFacts *facts, char *advice, size_t size);

#endif
