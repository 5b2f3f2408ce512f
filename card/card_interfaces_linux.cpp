// SPDX-License-Identifier: MIT
// The present HID interfaces of a Linux system are its hidraw nodes; without
// hidraw in the kernel there is nothing to search, which stands for a
// missing device-setup library.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "card_system.h"
#include "hidraw_sysfs_linux.h"

static const char kClassDir[] = "/sys/class/hidraw";

static unsigned gNodes[HIDRAW_MAX_NODES];
static int gNodeCount;
// A list of one hardware ID, ended by an empty text as the selection rule
// expects.
static char gHardwareIds[CARD_TEXT_SIZE + 1];
static char gPath[32];
static char gPort[64];

int CardInterfacesLoad(void) {
    struct stat info;
    if (stat(kClassDir, &info) != 0 || !S_ISDIR(info.st_mode)) return CARD_NO_SETUP_LIBRARY;
    return CARD_OK;
}

void CardInterfacesBegin(void) {
    gNodeCount = HidrawListNodes(kClassDir, gNodes);
    if (gNodeCount < 0) gNodeCount = 0;
}

void CardInterfacesEnd(void) {
    gNodeCount = 0;
}

int CardInterfaceExists(unsigned index) {
    return index < (unsigned)gNodeCount;
}

CardFetch CardInterfaceHardwareIds(unsigned index, const char **list, size_t *size) {
    memset(gHardwareIds, 0, sizeof gHardwareIds);
    if (!HidrawHardwareId(kClassDir, gNodes[index], gHardwareIds, CARD_TEXT_SIZE)) return CARD_FETCH_FAILED;
    *list = gHardwareIds;
    *size = sizeof gHardwareIds;
    return CARD_FETCHED;
}

CardFetch CardInterfacePath(unsigned index, const char **path) {
    snprintf(gPath, sizeof gPath, "/dev/hidraw%u", gNodes[index]);
    *path = gPath;
    return CARD_FETCHED;
}

CardFetch CardInterfacePort(unsigned index, const char **port) {
    if (!HidrawUsbPort(kClassDir, gNodes[index], gPort, sizeof gPort)) return CARD_FETCH_FAILED;
    *port = gPort;
    return CARD_FETCHED;
}
