// SPDX-License-Identifier: MIT
// Whether a udev rule lets the user at the seat open the card: the
// project's own rule file, or any rule that names the card's vendor and
// product and tags it uaccess.
#ifndef KVT7_UDEV_RULE_LINUX_H
#define KVT7_UDEV_RULE_LINUX_H

#include <stddef.h>

// The project's own rule file, as the kvt7test package installs it.
#define KVT7_UDEV_RULE_FILE "70-kvt7lonx3.rules"

// The directories udev reads its rules from, in udev's order.
extern const char *const kUdevRuleDirs[];
enum { UDEV_RULE_DIR_COUNT = 4 };

// Looks through the *.rules files of the count directories; puts the first
// such rule file's path in found and returns nonzero, or returns 0.
int FindCardUaccessRule(const char *const dirs[], int count, char *found, size_t size);

// Whether the rule file's line for the card gives its node to group.
int RuleGivesGroup(const char *path, const char *group);

#endif
