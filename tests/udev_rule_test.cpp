// SPDX-License-Identifier: MIT
// The lookup of a udev rule that opens the card to the user at the seat,
// over rule directories of its own; and the project's rule as kvt7diag
// names it.
#include <gtest/gtest.h>

#include <string>

#include "access_advice.h"
#include "read_file.h"
#include "temp_tree.h"
#include "udev_rule_linux.h"

namespace {

class UdevRuleTest : public TempTreeTest {
protected:
    void SetUp() override {
        TempTreeTest::SetUp();
        Make("etc");
        Make("lib");
    }
    // The rule file found, "" when none; a missing directory is passed over.
    std::string Found() {
        const std::string dirs[] = {root + "/etc", root + "/missing", root + "/lib"};
        const char *const paths[] = {dirs[0].c_str(), dirs[1].c_str(), dirs[2].c_str()};
        char found[512];
        if (!FindCardUaccessRule(paths, 3, found, sizeof found)) return "";
        return std::string(found).substr(root.size() + 1);
    }
};

TEST_F(UdevRuleTest, RulesThatDoNotOpenTheCard) {
    Write("etc/60-other.rules", "KERNEL==\"hidraw*\", ATTRS{idVendor}==\"046d\", TAG+=\"uaccess\"\n");
    Write("etc/61-no-tag.rules", "KERNEL==\"hidraw*\", ATTRS{idVendor}==\"04d8\", ATTRS{idProduct}==\"003f\", MODE=\"0600\"\n");
    Write("lib/62-commented.rules", "# ATTRS{idVendor}==\"04d8\", ATTRS{idProduct}==\"003f\", TAG+=\"uaccess\"\n");
    Write("lib/63-card.rules.disabled", "ATTRS{idVendor}==\"04d8\", ATTRS{idProduct}==\"003f\", TAG+=\"uaccess\"\n");
    EXPECT_EQ(Found(), "");
}

TEST_F(UdevRuleTest, AnyRuleTaggingTheCardWhateverTheCase) {
    Write("lib/50-other.rules", "SUBSYSTEM==\"usb\", MODE=\"0664\"\n");
    Write("lib/99-bench.rules", "# the bench card\n  ATTRS{idVendor}==\"04D8\", ATTRS{idProduct}==\"003F\", TAG+=\"uaccess\"\n");
    EXPECT_EQ(Found(), "lib/99-bench.rules");
}

TEST_F(UdevRuleTest, TheProjectsRuleByItsName) {
    Write("lib/70-kvt7lonx3.rules", "");
    EXPECT_EQ(Found(), "lib/70-kvt7lonx3.rules");
}

// The group that the card's line gives its node to, for the accounts
// without a seat.
TEST_F(UdevRuleTest, TheGroupOnTheCardsLine) {
    Write("lib/70-kvt7lonx3.rules",
          "# GROUP=\"plugdev\" for the card, once\n"
          "KERNEL==\"hidraw*\", ATTRS{idVendor}==\"04d8\", ATTRS{idProduct}==\"003f\", TAG+=\"uaccess\", "
          "GROUP=\"plugdev\", MODE=\"0660\"\n");
    Write("lib/71-seat-only.rules", "ATTRS{idVendor}==\"04d8\", ATTRS{idProduct}==\"003f\", TAG+=\"uaccess\"\n");
    Write("lib/72-other-device.rules", "ATTRS{idVendor}==\"046d\", GROUP=\"plugdev\"\n");
    Write("lib/73-commented.rules", "# ATTRS{idVendor}==\"04d8\", ATTRS{idProduct}==\"003f\", GROUP=\"plugdev\"\n");
    EXPECT_TRUE(RuleGivesGroup((root + "/lib/70-kvt7lonx3.rules").c_str(), "plugdev"));
    EXPECT_FALSE(RuleGivesGroup((root + "/lib/70-kvt7lonx3.rules").c_str(), "dialout"));
    for (const char *file : {"71-seat-only.rules", "72-other-device.rules", "73-commented.rules", "missing.rules"})
        EXPECT_FALSE(RuleGivesGroup((root + "/lib/" + file).c_str(), "plugdev")) << file;
}

// The project's own rule, under the name the lookup and the advice give it,
// opens the node to the group kvt7diag's advice names, which the station's
// unit runs in.
TEST(ProjectRule, GivesTheGroupTheAdviceNames) {
    EXPECT_TRUE(RuleGivesGroup(KVT7_SOURCE_DIR "/udev/" KVT7_UDEV_RULE_FILE, KVT7_ACCESS_GROUP));
    std::string unit = ReadFile(KVT7_SOURCE_DIR "/systemd/kvt7batch@.service.in");
    EXPECT_NE(unit.find("\nSupplementaryGroups=" KVT7_ACCESS_GROUP "\n"), std::string::npos);
}

}  // namespace
