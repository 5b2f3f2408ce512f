// SPDX-License-Identifier: MIT
#include "udev_rule_linux.h"

#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include "card_protocol.h"
#include "file_lines_linux.h"

// FindCardUaccessRule tries these directories in this order and stops at the first one holding a
// matching file.
const char *const kUdevRuleDirs[UDEV_RULE_DIR_COUNT] = {
    "/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};

static int EndsWith(const char *name, const char *suffix) {
    size_t length = strlen(name), suffixLength = strlen(suffix);
    return length >= suffixLength && strcmp(name + length - suffixLength, suffix) == 0;
}

// A line counts when, after leading blanks and tabs, it is not a comment and holds the vendor hex,
// the product hex and word. Each is searched anywhere on the line, in any case, and in any order.
static int IsCardLineWith(void *word, const char *line) {
    const char *start = line + strspn(line, " \t");
    return *start != '#' && strcasestr(start, CARD_VENDOR_HEX) && strcasestr(start, CARD_PRODUCT_HEX) &&
           strcasestr(start, (const char *)word);
}

// A rule of its own line naming the card and holding word; comments skipped.
static int FileHasCardLine(const char *path, const char *word) {
    return FileLineMatches(path, IsCardLineWith, (void *)word);
}

// The project's own file name matches without being read. Any other .rules file must hold a card
// line with uaccess. found is written before each check, so on success it holds the matching path.
static int FindInDir(const char *dirPath, char *found, size_t size) {
    DIR *dir = opendir(dirPath);
    if (dir == NULL) return 0;
    int matched = 0;
    struct dirent *entry;
    while (!matched && (entry = readdir(dir)) != NULL) {
        if (!EndsWith(entry->d_name, ".rules")) continue;
        snprintf(found, size, "%s/%s", dirPath, entry->d_name);
        matched = strcmp(entry->d_name, KVT7_UDEV_RULE_FILE) == 0 || FileHasCardLine(found, "uaccess");
    }
    closedir(dir);
    return matched;
}

int FindCardUaccessRule(const char *const dirs[], int count, char *found, size_t size) {
    for (int i = 0; i < count; i++) {
        if (FindInDir(dirs[i], found, size)) return 1;
    }
    return 0;
}

// word becomes GROUP="name". For example, plugdev gives GROUP="plugdev", which must sit on a line
// that also names the card's vendor and product.
int RuleGivesGroup(const char *path, const char *group) {
    char word[64];
    snprintf(word, sizeof word, "GROUP=\"%s\"", group);
    return FileHasCardLine(path, word);
}
