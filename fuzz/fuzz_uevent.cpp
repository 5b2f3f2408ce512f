// SPDX-License-Identifier: MIT
// A device's sysfs uevent and bcdDevice texts: any device can put what it
// likes in its IDs, and the texts are read as they come. A hardware ID made
// from them fits the caller's buffer and has the form the selection rule
// reads, and making it again from its own vendor, product and revision gives
// it back.
//
// Input: a byte giving the ID buffer's size, a byte of flags (bit 0: the
// device has a bcdDevice), then the uevent text, a NUL, and the bcdDevice
// text.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "check.h"
#include "hidraw_sysfs_linux.h"

static bool HexDigits(const char *text, size_t count) {
    for (size_t i = 0; i < count; i++) {
        if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'A' && text[i] <= 'F'))) return false;
    }
    return true;
}

// Checks the form "HID\VID_vvvv&PID_pppp", optionally followed by
// "&REV_rrrr", each a 16-bit value in four hex digits in capitals, as USB
// has them, and returns the vendor and product.
static void CheckForm(const char *id, unsigned *vendor, unsigned *product) {
    FUZZ_CHECK(strncmp(id, "HID\\VID_", 8) == 0 && HexDigits(id + 8, 4));
    FUZZ_CHECK(strncmp(id + 12, "&PID_", 5) == 0 && HexDigits(id + 17, 4));
    const char *tail = id + 21;
    FUZZ_CHECK(*tail == '\0' || (strncmp(tail, "&REV_", 5) == 0 && HexDigits(tail + 5, 4) && tail[9] == '\0'));
    FUZZ_CHECK(sscanf(id, "HID\\VID_%4X&PID_%4X", vendor, product) == 2);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    size_t idSize = data[0];
    bool hasRevision = data[1] & 1;
    std::string texts((const char *)data + 2, size - 2);
    size_t split = texts.find('\0');
    std::string uevent = texts.substr(0, split);
    std::string revision = split == std::string::npos ? "" : texts.substr(split + 1);

    // Heap-allocated at its exact size, so that a write past it is caught.
    std::vector<char> id(idSize + 1, 'X');
    char *buffer = id.data() + 1;  // id[0] guards the front; idSize may be 0
    if (!HidrawHardwareIdFromUevent(uevent.c_str(), hasRevision ? revision.c_str() : NULL, buffer, idSize)) return 0;
    FUZZ_CHECK(id[0] == 'X');
    FUZZ_CHECK(strnlen(buffer, idSize) < idSize);

    unsigned vendor, product;
    CheckForm(buffer, &vendor, &product);
    char again[128], clean[64];
    snprintf(clean, sizeof clean, "HID_ID=0003:%08X:%08X\n", vendor, product);
    const char *tail = strstr(buffer, "&REV_");
    FUZZ_CHECK(HidrawHardwareIdFromUevent(clean, tail ? tail + 5 : NULL, again, sizeof again));
    FUZZ_CHECK(strcmp(again, buffer) == 0);
    return 0;
}
