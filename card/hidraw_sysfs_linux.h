// SPDX-License-Identifier: MIT
// The HID interfaces of a Linux system as the kernel lists them in sysfs: one
// hidraw node per interface, with the device's IDs in its uevent. The class
// directory is a parameter so that a test can hand in a tree of its own.
#ifndef KVT7_HIDRAW_SYSFS_LINUX_H
#define KVT7_HIDRAW_SYSFS_LINUX_H

#include <stddef.h>

// The kernel numbers hidraw minors below this.
enum { HIDRAW_MAX_NODES = 256 };

// Fills numbers with the N of every hidrawN entry of classDir, ascending
// (hidraw2 before hidraw10), at most HIDRAW_MAX_NODES of them. Returns the
// count, or -1 when classDir cannot be read.
int HidrawListNodes(const char *classDir, unsigned numbers[HIDRAW_MAX_NODES]);

// Makes the first hardware ID of a HID device, in the form the card's
// selection rule reads ("HID\VID_04D8&PID_003F&REV_0100"), from the text of
// its uevent and, when its USB parent has one, the text of its bcdDevice
// (NULL otherwise). Returns nonzero when uevent holds a usable HID_ID.
int HidrawHardwareIdFromUevent(const char *uevent, const char *bcdDevice, char *id, size_t size);

// The first hardware ID of node hidrawN listed in classDir. Returns nonzero
// when it could be read.
int HidrawHardwareId(const char *classDir, unsigned number, char *id, size_t size);

// The device's serial number: its USB device's "serial", or else the HID
// device's own (HID_UNIQ in its uevent: what a uhid device was given as
// uniq). Returns nonzero when the system reports one that is not empty.
int HidrawSerial(const char *classDir, unsigned number, char *serial, size_t size);

// The card's place on the USB tree, as the kernel names its USB device
// ("1-2.3": bus 1, port 2 of the root hub, port 3 of the hub behind it),
// from the real path of the HID device, which hangs off one of that USB
// device's interfaces (".../1-2.3/1-2.3:1.0/0003:04D8:003F.0007"). The
// name follows the socket, not the card: every plug into the same socket
// gives it again. Returns 0 for a device that is not on USB (uhid) or a
// path of another shape.
int HidrawUsbPortFromDevicePath(const char *devicePath, char *port, size_t size);

// The same for node hidrawN listed in classDir. Returns 0 when it is not on
// USB or is gone.
int HidrawUsbPort(const char *classDir, unsigned number, char *port, size_t size);

#endif
