// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "card_rules.h"

namespace {

// From the table: the comparison ignores letter case and skips the first four characters,
// "VID_04D8&PID_003F" must follow in full, and anything after it is allowed.
TEST(CardRules, HardwareIdSelection) {
    struct Case {
        const char *id;
        bool matches;
    };
    const Case cases[] = {
        {"HID\\VID_04D8&PID_003F&REV_0002", true},
        {"HID\\VID_04D8&PID_003F", true},
        {"HID\\VID_04D8&PID_003F&MI_00", true},
        {"hid\\vid_04d8&pid_003f", true},
        {"HID\\Vid_04d8&Pid_003F", true},
        {"USB\\VID_04D8&PID_003F", true},  // the first four characters are not compared
        {"HID\\VID_04D8&PID_0030", false},
        {"HID\\VID_04D8&PID_003", false},  // too short
        {"HID\\VID_04D9&PID_003F", false},
        {"HID\\VID_04D8_PID_003F", false},
        {"HID\\\\VID_04D8&PID_003F", false},
        {"", false},
    };
    for (const Case &c : cases) EXPECT_EQ(CardHardwareIdMatches(c.id) != 0, c.matches) << c.id;
}

// The list holds NUL-separated IDs; only the first is copied, so a matching second ID does not
// count.
TEST(CardRules, OnlyTheFirstHardwareIdCounts) {
    const char list[] = "HID\\VID_1234&PID_0001\0HID\\VID_04D8&PID_003F\0";
    char id[CARD_TEXT_SIZE];
    CardFirstHardwareId(list, sizeof list, id);
    EXPECT_STREQ(id, "HID\\VID_1234&PID_0001");
    EXPECT_FALSE(CardHardwareIdMatches(id));
}

TEST(CardRules, FirstHardwareIdCopyIsBounded) {
    char id[CARD_TEXT_SIZE];
    // Longer than the text buffer: cut, still NUL-terminated, still matched.
    std::string longId = "HID\\VID_04D8&PID_003F" + std::string(300, 'X');
    // The copy keeps CARD_TEXT_SIZE - 1 characters and a NUL, and the cut ID still matches because
    // its matching part comes first.
    CardFirstHardwareId(longId.c_str(), longId.size() + 1, id);
    EXPECT_EQ(strlen(id), (size_t)CARD_TEXT_SIZE - 1);
    EXPECT_TRUE(CardHardwareIdMatches(id));
    // A list without any NUL is not read past its size.
    const char unterminated[] = {'H', 'I', 'D', '\\', 'V'};
    CardFirstHardwareId(unterminated, sizeof unterminated, id);
    EXPECT_STREQ(id, "HID\\V");
    // With a size of 0 nothing is read and the result is an empty string.
    CardFirstHardwareId(unterminated, 0, id);
    EXPECT_STREQ(id, "");
}

// From the table: the match is a case-sensitive prefix "Kvt7Lonx3 V1." at the very start; a
// leading space, another major version or a missing dot fails.
TEST(CardRules, IdentificationPrefix) {
    struct Case {
        const char *text;
        bool matches;
    };
    const Case cases[] = {
        {"Kvt7Lonx3 V1.", true},
        {"Kvt7Lonx3 V1.0", true},
        {"Kvt7Lonx3 V1.123456789 beta", true},
        {"KVT7LONX3 V1.0", false},
        {"kvt7lonx3 v1.0", false},
        {"Kvt7Lonx3 V2.0", false},
        {"Kvt7Lonx3 V", false},
        {"Kvt7Lonx3 V1", false},
        {" Kvt7Lonx3 V1.0", false},
        {"", false},
    };
    for (const Case &c : cases) EXPECT_EQ(CardIdentificationMatches(c.text) != 0, c.matches) << c.text;
}

}  // namespace
