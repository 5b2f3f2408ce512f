// SPDX-License-Identifier: MIT
#include "hidraw_sysfs_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int ParseNodeName(const char *name, unsigned *number) {
    static const char kPrefix[] = "hidraw";
    if (strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return 0;
    const char *digits = name + sizeof kPrefix - 1;
    if (*digits < '0' || *digits > '9') return 0;
    char *end;
    unsigned long value = strtoul(digits, &end, 10);
    if (*end != '\0' || value >= UINT_MAX) return 0;
    *number = (unsigned)value;
    return 1;
}

static int CompareNumbers(const void *a, const void *b) {
    unsigned x = *(const unsigned *)a, y = *(const unsigned *)b;
    return (x > y) - (x < y);
}

int HidrawListNodes(const char *classDir, unsigned numbers[HIDRAW_MAX_NODES]) {
    DIR *dir = opendir(classDir);
    if (dir == NULL) return -1;
    int count = 0;
    struct dirent *entry;
    while (count < HIDRAW_MAX_NODES && (entry = readdir(dir)) != NULL) {
        if (ParseNodeName(entry->d_name, &numbers[count])) count++;
    }
    closedir(dir);
    // readdir hands entries in the directory's own order, which is not the
    // order of the numbers.
    qsort(numbers, (size_t)count, sizeof numbers[0], CompareNumbers);
    return count;
}

// The value of a KEY=value line of a uevent text, up to the end of its line.
static const char *FindUeventValue(const char *uevent, const char *key) {
    size_t keyLength = strlen(key);
    for (const char *line = uevent; *line != '\0';) {
        if (strncmp(line, key, keyLength) == 0 && line[keyLength] == '=') return line + keyLength + 1;
        const char *next = strchr(line, '\n');
        if (next == NULL) break;
        line = next + 1;
    }
    return NULL;
}

int HidrawHardwareIdFromUevent(const char *uevent, const char *bcdDevice, char *id, size_t size) {
    // HID_ID=bus:vendor:product, each in hexadecimal (0003:000004D8:0000003F).
    const char *value = FindUeventValue(uevent, "HID_ID");
    unsigned bus, vendor, product;
    int consumed = 0;
    if (value == NULL || sscanf(value, "%x:%x:%x%n", &bus, &vendor, &product, &consumed) != 3) return 0;
    if (value[consumed] != '\n' && value[consumed] != '\0') return 0;
    // USB IDs are 16 bits; uhid lets a device claim wider ones, which would
    // not make an ID of the usual form.
    if (vendor > 0xFFFF || product > 0xFFFF) return 0;

    int length = snprintf(id, size, "HID\\VID_%04X&PID_%04X", vendor, product);
    if (length < 0 || (size_t)length >= size) return 0;
    unsigned revision;
    if (bcdDevice != NULL && sscanf(bcdDevice, "%4x", &revision) == 1 && revision <= 0xFFFF) {
        int more = snprintf(id + length, size - (size_t)length, "&REV_%04X", revision);
        if (more < 0 || (size_t)more >= size - (size_t)length) return 0;
    }
    return 1;
}

// Reads a small sysfs attribute as a NUL-terminated text.
static int ReadAttribute(const char *path, char *text, size_t size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ssize_t length = read(fd, text, size - 1);
    close(fd);
    if (length < 0) return 0;
    text[length] = '\0';
    return 1;
}

// An attribute of the HID device behind a node, by its name relative to the
// device's directory. The USB device's own attributes (its revision, its
// serial) sit two levels above the HID device, which hangs off one of its
// interfaces: "../../bcdDevice". Devices on other buses, and uhid ones, have
// none. The path goes through the device link and up by "..", which the
// kernel resolves within the one open: resolving it here cost a system call
// per path component, for every device the search passes.
static int ReadDeviceAttribute(const char *classDir, unsigned number, const char *name, char *text, size_t size) {
    char path[PATH_MAX];
    if (snprintf(path, sizeof path, "%s/hidraw%u/device/%s", classDir, number, name) >= (int)sizeof path) return 0;
    return ReadAttribute(path, text, size);
}

enum { UEVENT_SIZE = 4096 };

// A text up to its line's end, as sysfs ends its attributes.
static int CutLine(char *text) {
    text[strcspn(text, "\n")] = '\0';
    return text[0] != '\0';
}

int HidrawSerial(const char *classDir, unsigned number, char *serial, size_t size) {
    if (ReadDeviceAttribute(classDir, number, "../../serial", serial, size) && CutLine(serial)) return 1;
    char uevent[UEVENT_SIZE];
    if (!ReadDeviceAttribute(classDir, number, "uevent", uevent, sizeof uevent)) return 0;
    const char *value = FindUeventValue(uevent, "HID_UNIQ");
    if (value == NULL) return 0;
    snprintf(serial, size, "%s", value);
    return CutLine(serial);
}

int HidrawHardwareId(const char *classDir, unsigned number, char *id, size_t size) {
    char uevent[UEVENT_SIZE];
    if (!ReadDeviceAttribute(classDir, number, "uevent", uevent, sizeof uevent)) return 0;
    char revision[16];
    int hasRevision = ReadDeviceAttribute(classDir, number, "../../bcdDevice", revision, sizeof revision);
    return HidrawHardwareIdFromUevent(uevent, hasRevision ? revision : NULL, id, size);
}

// Digits, at least one; returns what follows them, or NULL.
static const char *SkipDigits(const char *s) {
    if (*s < '0' || *s > '9') return NULL;
    while (*s >= '0' && *s <= '9') s++;
    return s;
}

// A USB device's name, BUS-PORT[.PORT]..., up to end; the root hubs
// ("usb1") have no port and are no socket.
static const char *SkipUsbDeviceName(const char *s) {
    if ((s = SkipDigits(s)) == NULL || *s != '-') return NULL;
    do {
        if ((s = SkipDigits(s + 1)) == NULL) return NULL;
    } while (*s == '.');
    return s;
}

int HidrawUsbPortFromDevicePath(const char *devicePath, char *port, size_t size) {
    // The last component is the HID device; the one before, its interface,
    // named after the USB device: "1-2.3:1.0" (configuration 1,
    // interface 0).
    const char *hid = strrchr(devicePath, '/');
    if (hid == NULL || hid == devicePath) return 0;
    const char *interface = hid - 1;
    while (interface > devicePath && interface[-1] != '/') interface--;
    const char *end = SkipUsbDeviceName(interface);
    if (end == NULL || *end != ':') return 0;
    const char *rest = SkipDigits(end + 1);
    if (rest == NULL || *rest != '.' || (rest = SkipDigits(rest + 1)) != hid) return 0;
    size_t length = (size_t)(end - interface);
    if (length >= size) return 0;
    memcpy(port, interface, length);
    port[length] = '\0';
    return 1;
}

int HidrawUsbPort(const char *classDir, unsigned number, char *port, size_t size) {
    char link[PATH_MAX];
    if (snprintf(link, sizeof link, "%s/hidraw%u/device", classDir, number) >= (int)sizeof link) return 0;
    char *device = realpath(link, NULL);
    if (device == NULL) return 0;
    int found = HidrawUsbPortFromDevicePath(device, port, size);
    free(device);
    return found;
}
