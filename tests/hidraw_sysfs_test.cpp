// SPDX-License-Identifier: MIT
// The hidraw enumeration against a small sysfs tree laid out as the kernel
// lays it out: class entries whose device link points into the device tree.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "hidraw_sysfs_linux.h"
#include "temp_tree.h"

namespace {

// Each test works in the temporary root from TempTreeTest, with an empty class/hidraw directory
// made before the test body runs.
class HidrawSysfsTest : public TempTreeTest {
protected:
    void SetUp() override {
        TempTreeTest::SetUp();
        Make("class/hidraw");
    }
    // A HID device at devicePath with the given HID_ID, listed as hidrawN.
    void Node(const std::string &name, const std::string &devicePath, const std::string &hidId) {
        // The device directory gets a uevent carrying the given HID_ID, and hidrawN gets a device
        // symlink with an absolute target into the tree, as sysfs links a class entry to its
        // device.
        Make(devicePath);
        Write(devicePath + "/uevent", "DRIVER=hid-generic\nHID_ID=" + hidId + "\nHID_NAME=Some device\n");
        Make("class/hidraw/" + name);
        // An ASSERT inside this void helper leaves only the helper, not the calling test.
        ASSERT_EQ(symlink((root + "/" + devicePath).c_str(), (root + "/class/hidraw/" + name + "/device").c_str()), 0);
    }
    std::string ClassDir() const { return root + "/class/hidraw"; }
    std::string HardwareId(unsigned number) {
        char id[128];
        if (!HidrawHardwareId(ClassDir().c_str(), number, id, sizeof id)) return "<none>";
        return id;
    }
};

// Only "hidraw" followed by digits alone counts, so hidrawX, bare hidraw, hidraw3a and other are
// skipped; the three left are sorted as numbers, putting 10 after 2, where text order would put it
// between 0 and 2.
TEST_F(HidrawSysfsTest, NodesComeInNumericOrder) {
    for (const char *name : {"hidraw10", "hidraw2", "hidraw0", "hidrawX", "hidraw", "hidraw3a", "other"}) Make("class/hidraw/" + std::string(name));
    unsigned numbers[HIDRAW_MAX_NODES];
    ASSERT_EQ(HidrawListNodes(ClassDir().c_str(), numbers), 3);
    EXPECT_EQ(numbers[0], 0u);
    EXPECT_EQ(numbers[1], 2u);
    EXPECT_EQ(numbers[2], 10u);
}

// An existing but empty class directory gives 0 nodes, a missing one -1, so a caller can tell no
// devices from no class.
TEST_F(HidrawSysfsTest, EmptyAndMissingClass) {
    unsigned numbers[HIDRAW_MAX_NODES];
    EXPECT_EQ(HidrawListNodes(ClassDir().c_str(), numbers), 0);
    EXPECT_EQ(HidrawListNodes((root + "/class/none").c_str(), numbers), -1);
}

// Bus 0003 on a real USB device takes REV_ from bcdDevice on 1-1, two levels above the HID device;
// the same bus over uhid has no USB device and so no revision, and its lowercase hex comes out
// uppercase; bus 0005 gets none; hidraw6 was never made.
TEST_F(HidrawSysfsTest, HardwareIdsOfUsbUhidAndOtherBuses) {
    Make("devices/pci0/usb1/1-1/1-1:1.0");
    Write("devices/pci0/usb1/1-1/bcdDevice", "0102\n");
    Node("hidraw3", "devices/pci0/usb1/1-1/1-1:1.0/0003:04D8:003F.0001", "0003:000004D8:0000003F");
    Node("hidraw4", "devices/virtual/misc/uhid/0003:04D8:003F.0002", "0003:000004d8:0000003f");
    Node("hidraw5", "devices/bt/hci0/0005:046D:B01A.0003", "0005:0000046D:0000B01A");
    EXPECT_EQ(HardwareId(3), "HID\\VID_04D8&PID_003F&REV_0102");
    EXPECT_EQ(HardwareId(4), "HID\\VID_04D8&PID_003F");
    EXPECT_EQ(HardwareId(5), "HID\\VID_046D&PID_B01A");
    EXPECT_EQ(HardwareId(6), "<none>") << "a node that went away";
}

// The USB device here is 1-1.2, and the bcdDevice sits on 1-1, one level further up, so no
// revision is added.
TEST_F(HidrawSysfsTest, RevisionIsOnlyLookedForOnTheUsbDevice) {
    // A bcdDevice three levels up belongs to something else (a hub).
    Make("devices/usb1/1-1/1-1.2/1-1.2:1.0");
    Write("devices/usb1/1-1/bcdDevice", "0999\n");
    Node("hidraw0", "devices/usb1/1-1/1-1.2/1-1.2:1.0/0003:04D8:003F.0004", "0003:000004D8:0000003F");
    EXPECT_EQ(HardwareId(0), "HID\\VID_04D8&PID_003F");
}

// HID_ID must start a line and have three fields, the last two being eight hex digits each that
// fit in four (00012345 and 0010003F do not); trailing junk, an empty value or empty text is
// refused; a bcdDevice that is not four hex digits only drops the revision, and a last line
// without a newline still counts.
TEST(HidrawUevent, HardwareIdFromUevent) {
    struct Case {
        const char *uevent;
        const char *bcdDevice;
        const char *id;  // nullptr: no usable HID_ID
    };
    const Case cases[] = {
        {"HID_ID=0003:000004D8:0000003F\n", "0100\n", "HID\\VID_04D8&PID_003F&REV_0100"},
        {"DRIVER=x\nHID_ID=0003:000004D8:0000003F", nullptr, "HID\\VID_04D8&PID_003F"},
        {"HID_ID=0003:00012345:0000003F\n", nullptr, nullptr},
        {"HID_ID=0003:000004D8:0010003F\n", nullptr, nullptr},
        {"HID_ID=0003:000004D8:0000003F\n", "-1", "HID\\VID_04D8&PID_003F"},
        {"HID_ID=0003:000004D8:0000003F\n", "junk", "HID\\VID_04D8&PID_003F"},
        {"XHID_ID=0003:000004D8:0000003F\n", nullptr, nullptr},
        {"HID_NAME=HID_ID=0003:000004D8:0000003F\n", nullptr, nullptr},
        {"HID_ID=0003:000004D8\n", nullptr, nullptr},
        {"HID_ID=0003:000004D8:0000003Fzz\n", nullptr, nullptr},
        {"HID_ID=\n", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        char id[128] = "untouched";
        int ok = HidrawHardwareIdFromUevent(c.uevent, c.bcdDevice, id, sizeof id);
        if (c.id == nullptr) {
            EXPECT_FALSE(ok) << c.uevent;
        } else {
            EXPECT_TRUE(ok) << c.uevent;
            EXPECT_STREQ(id, c.id) << c.uevent;
        }
    }
}

// "HID\VID_04D8&PID_003F" is 21 characters plus a NUL, so 16 bytes is too small and 22 is exact;
// adding "&REV_0100" needs 9 more, and the call refuses rather than cutting the text.
TEST(HidrawUevent, SmallBufferIsRefusedNotOverrun) {
    char id[16];
    EXPECT_FALSE(HidrawHardwareIdFromUevent("HID_ID=0003:000004D8:0000003F\n", nullptr, id, sizeof id));
    char exact[22];  // the ID fits, the revision does not
    EXPECT_FALSE(HidrawHardwareIdFromUevent("HID_ID=0003:000004D8:0000003F\n", "0100", exact, sizeof exact));
}

}  // namespace

namespace {

// The serial a record carries: the USB device's, else the HID device's
// uniq; an empty one is none.
TEST_F(HidrawSysfsTest, SerialFromUsbDeviceOrUniq) {
    // hidraw3's USB device has a serial file, which wins over its HID_UNIQ and loses its newline;
    // hidraw4 over uhid takes the whole HID_UNIQ value, spaces and quotes kept; hidraw5's is
    // empty, hidraw6's uevent from Node has none, and hidraw9 does not exist.
    const std::string usb = "devices/pci0/usb1/1-1", usbHid = usb + "/1-1:1.0/0003:04D8:003F.0001";
    Make(usb + "/1-1:1.0");
    Write(usb + "/serial", "A1B2C3\n");
    Node("hidraw3", usbHid, "0003:000004D8:0000003F");
    // This replaces the uevent that Node wrote, to add HID_UNIQ.
    Write(usbHid + "/uevent", "HID_ID=0003:000004D8:0000003F\nHID_UNIQ=ignored\n");
    const std::string uhid = "devices/virtual/misc/uhid/0003:04D8:003F.0002";
    Node("hidraw4", uhid, "0003:000004D8:0000003F");
    Write(uhid + "/uevent", "HID_ID=0003:000004D8:0000003F\nHID_NAME=card\nHID_UNIQ=bench \"7\"\nMODALIAS=hid:x\n");
    const std::string bare = "devices/virtual/misc/uhid/0003:04D8:003F.0003";
    Node("hidraw5", bare, "0003:000004D8:0000003F");
    Write(bare + "/uevent", "HID_ID=0003:000004D8:0000003F\nHID_UNIQ=\n");
    Node("hidraw6", "devices/virtual/misc/uhid/0003:04D8:003F.0004", "0003:000004D8:0000003F");

    struct Case {
        unsigned node;
        const char *serial;
    } const cases[] = {{3, "A1B2C3"}, {4, "bench \"7\""}, {5, nullptr}, {6, nullptr}, {9, nullptr}};
    for (const Case &c : cases) {
        char serial[64] = "untouched";
        int found = HidrawSerial(ClassDir().c_str(), c.node, serial, sizeof serial);
        EXPECT_EQ(found != 0, c.serial != nullptr) << "hidraw" << c.node;
        if (c.serial != nullptr) {
            EXPECT_STREQ(serial, c.serial) << "hidraw" << c.node;
        }
    }
}

}  // namespace

namespace {

// The socket a node's card sits in: its USB device's name, from the HID
// device's place in the device tree; nothing off USB.
TEST(HidrawUsbPort, FromTheHidDevicesPath) {
    // The port is the part before ':' of the interface component, shaped
    // "bus-port[.port...]:config.interface"; refused are uhid and Bluetooth paths, a missing
    // interface number, trailing junk, an empty or dot-ended port, and a root hub's "usb1:1.0"; a
    // relative path is fine when the interface component comes first.
    struct Case {
        const char *path;
        const char *port;  // nullptr: none
    } const cases[] = {
        {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:04D8:003F.0001", "1-2"},
        {"/sys/devices/pci0000:00/0000:00:14.0/usb3/3-2/3-2.3/3-2.3.4/3-2.3.4:1.1/0003:04D8:003F.000A", "3-2.3.4"},
        {"/sys/devices/platform/dummy_hcd.2/usb3/3-1/3-1:1.0/0003:04D8:003F.0003", "3-1"},
        {"/sys/devices/pci0/usb12/12-10/12-10:2.13/0003:04D8:003F.0004", "12-10"},
        {"/sys/devices/virtual/misc/uhid/0003:04D8:003F.0002", nullptr},
        {"/sys/devices/pci0/0000:00:1f.0/bt/hci0/hci0:256/0005:046D:B01A.0003", nullptr},
        {"/sys/devices/pci0/usb1/1-2/1-2:1/0003:04D8:003F.0001", nullptr},
        {"/sys/devices/pci0/usb1/1-2/1-2:1.0x/0003:04D8:003F.0001", nullptr},
        {"/sys/devices/pci0/usb1/1-2/1-:1.0/0003:04D8:003F.0001", nullptr},
        {"/sys/devices/pci0/usb1/1-2/1-2.:1.0/0003:04D8:003F.0001", nullptr},
        {"/sys/devices/pci0/usb1/usb1:1.0/0003:04D8:003F.0001", nullptr},
        {"1-2:1.0/0003:04D8:003F.0001", "1-2"},
        {"/0003:04D8:003F.0001", nullptr},
        {"0003:04D8:003F.0001", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        char port[32] = "untouched";
        int found = HidrawUsbPortFromDevicePath(c.path, port, sizeof port);
        EXPECT_EQ(found != 0, c.port != nullptr) << c.path;
        if (c.port != nullptr) {
            EXPECT_STREQ(port, c.port) << c.path;
        }
    }
    // "1-2.3" needs six bytes with its NUL, so a four-byte buffer is refused rather than given a
    // cut name.
    char small[4];
    EXPECT_FALSE(HidrawUsbPortFromDevicePath("/usb1/1-2.3/1-2.3:1.0/0003:04D8:003F.0001", small, sizeof small))
        << "a name that does not fit is none";
}

// Through the class directory's device link, as the kernel lays it out:
// behind a hub, over uhid, and a node that went away.
TEST_F(HidrawSysfsTest, PortThroughTheDeviceLink) {
    // hidraw2 sits behind hub 1-1 on its port 4, so the link leads to port "1-1.4"; hidraw3 over
    // uhid has none, and hidraw9 is absent.
    Make("devices/usb1/1-1/1-1.4/1-1.4:1.0");
    Node("hidraw2", "devices/usb1/1-1/1-1.4/1-1.4:1.0/0003:04D8:003F.0005", "0003:000004D8:0000003F");
    Node("hidraw3", "devices/virtual/misc/uhid/0003:04D8:003F.0006", "0003:000004D8:0000003F");
    struct Case {
        unsigned node;
        const char *port;
    } const cases[] = {{2, "1-1.4"}, {3, nullptr}, {9, nullptr}};
    for (const Case &c : cases) {
        char port[64] = "untouched";
        int found = HidrawUsbPort(ClassDir().c_str(), c.node, port, sizeof port);
        EXPECT_EQ(found != 0, c.port != nullptr) << "hidraw" << c.node;
        if (c.port != nullptr) {
            EXPECT_STREQ(port, c.port) << "hidraw" << c.node;
        }
    }
}

}  // namespace
