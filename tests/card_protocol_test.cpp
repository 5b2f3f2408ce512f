// SPDX-License-Identifier: MIT
// The card's facts written once (card/card_protocol.h) and what must agree
// with them without being able to include it: the figures of a run as the
// program makes it, the file the scripts read them from, and the udev rules,
// the gadget script and the package's removal script, which name the card's
// IDs in their own languages.
#include <gtest/gtest.h>

#include <ctype.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "card_protocol.h"
#include "console.h"
#include "fake_card_system.h"
#include "read_file.h"
#include "bench_test.h"
#include "card_tests.h"

void ConsoleBegin(void) {}
void WaitForKey(void) {}

namespace {

std::string Lowercase(std::string text) {
    for (char &c : text) c = (char)tolower((unsigned char)c);
    return text;
}

// The whole sequence over a scripted card whose every read gives 0x00: a
// failing run sends as many reports as a passing one.
TEST(CardProtocol, RunFiguresAreThoseOfTheProgram) {
    for (unsigned char value : {0x00, 0xEC}) {
        FakeReset();
        gFake.interfaces.push_back(FakeCardInterface("HID\\VID_04D8&PID_003F", "card"));
        gFake.readReply.at(CARD_REPLY_DATA) = value;
        testing::internal::CaptureStdout();
        RunBenchTest();
        std::string transcript = testing::internal::GetCapturedStdout();
        ASSERT_NE(transcript.find("Initialisation correcte"), std::string::npos) << transcript;
        EXPECT_EQ(gFake.writes.size(), (size_t)CARD_RUN_COMMANDS);
        EXPECT_EQ(gFake.reads, (int)CARD_RUN_REPLIES);
    }
}

TEST(CardProtocol, ScriptsReadTheHeadersFigures) {
    std::map<std::string, std::string> values;
    std::istringstream lines(ReadFile(KVT7_CARD_PROTOCOL_SH));
    for (std::string line; std::getline(lines, line);) {
        size_t equals = line.find('=');
        if (line.empty() || line[0] == '#') continue;
        ASSERT_NE(equals, std::string::npos) << line;
        values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    const std::map<std::string, std::string> expected = {
        {"CARD_VENDOR_HEX", CARD_VENDOR_HEX},
        {"CARD_PRODUCT_HEX", CARD_PRODUCT_HEX},
        {"CARD_RUN_WRITTEN_VALUES", std::to_string(CARD_RUN_WRITTEN_VALUES)},
        {"CARD_RUN_FIXED_READS", std::to_string(CARD_RUN_FIXED_READS)},
        {"CARD_RUN_COMMANDS", std::to_string(CARD_RUN_COMMANDS)},
        {"CARD_RUN_REPLIES", std::to_string(CARD_RUN_REPLIES)},
    };
    EXPECT_EQ(values, expected);
}

TEST(CardProtocol, UdevRulesAndScriptsNameTheCardsIds) {
    const std::string vendor = Lowercase(CARD_VENDOR_HEX), product = Lowercase(CARD_PRODUCT_HEX);
    // Every rule the packages ship, a new one as soon as it is written.
    int rules = 0;
    for (const auto &entry : std::filesystem::directory_iterator(KVT7_SOURCE_DIR "/udev")) {
        if (entry.path().extension() != ".rules") continue;
        rules++;
        std::string rule = ReadFile(entry.path().string());
        EXPECT_NE(rule.find("ATTRS{idVendor}==\"" + vendor + "\", ATTRS{idProduct}==\"" + product + "\""),
                  std::string::npos)
            << entry.path() << ": " << rule;
    }
    EXPECT_GE(rules, 2);
    std::string gadget = ReadFile(KVT7_SOURCE_DIR "/vcard/usb-gadget.sh");
    EXPECT_NE(gadget.find(" vendor=" + vendor + " product=" + product + " "), std::string::npos);
    // The removal's search for the card's nodes, which reads their uevent.
    std::string postrm = ReadFile(KVT7_SOURCE_DIR "/packaging/debian/kvt7test/postrm");
    EXPECT_NE(postrm.find("HID_ID=0003:0000" CARD_VENDOR_HEX ":0000" CARD_PRODUCT_HEX "$"), std::string::npos);
}

}  // namespace
