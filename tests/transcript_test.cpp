// SPDX-License-Identifier: MIT
// The whole console transcript of a run, against a scripted card. A wait
// shows in the transcript as "<key>".
#include <gtest/gtest.h>

#include <stdio.h>

#include <functional>
#include <string>

#include "card.h"
#include "console.h"
#include "bench_test.h"
#include "card_tests.h"

namespace {

int gInitResult;
int gAddressZero;
std::function<int(int address, int lastWritten)> gReadRule;

}  // namespace

int CardInit(void) { return gInitResult; }
int CardWrite(int address, int value) {
    if ((address & 0xFF) == 0) gAddressZero = value & 0xFF;
    return 1;
}
int CardRead(int address) { return gReadRule(address & 0xFF, gAddressZero); }

void ConsoleBegin(void) {}
void WaitForKey(void) { ConsolePrint("<key>"); }

namespace {

int HealthyCard(int address, int lastWritten) {
    switch (address) {
        case 0x00: return lastWritten;
        case 0x02: return 0xFF;
        case 0x04: return 0x55;
        case 0x08: return 0xAA;
        case 0x10: return 0x33;
        case 0x20: return 0xEC;
        default: return 0x00;
    }
}

std::string RunWithCard(int initResult, std::function<int(int, int)> rule, int *status = nullptr) {
    gInitResult = initResult;
    gReadRule = rule;
    gAddressZero = 0;
    testing::internal::CaptureStdout();
    int result = RunBenchTest();
    if (status) *status = result;
    return testing::internal::GetCapturedStdout();
}

const char kInitOk[] = "Initialisation correcte de l'interface KVT7Lonx3\n\n";
const char kZeroHeader[] = "Test d'ecriture/lecture a l'adresse 0x00 ";

std::string Header(const char *address) { return std::string("Test lecture a l'adresse ") + address + " "; }

TEST(TestSequence, HealthyCardPassesEveryTest) {
    int status = -1;
    std::string expected = std::string(kInitOk) + kZeroHeader + "OK\n" + Header("0x01") + "OK \n" +
                           Header("0x02") + "OK\n" + Header("0x04") + "OK\n" + Header("0x08") + "OK\n" +
                           Header("0x10") + "OK\n" + Header("0x20") + "OK\n" +
                           "\nTous les tests sont OK\n\nTaper une touche <key>";
    EXPECT_EQ(RunWithCard(CARD_OK, HealthyCard, &status), expected);
    EXPECT_EQ(status, 0);
}

TEST(TestSequence, CardReadingZeroEverywhere) {
    std::string expected = std::string(kInitOk) + kZeroHeader;
    char line[64];
    for (int value = 1; value <= 0xFF; value++) {
        snprintf(line, sizeof line, "\nKO ; Ecriture : %02x Lecture : 00", value);
        expected += line;
    }
    expected += "\n\nTaper une touche <key>";
    expected += Header("0x01") + "OK \n";
    for (const char *address : {"0x02", "0x04", "0x08", "0x10", "0x20"}) {
        expected += Header(address) + "\nKO ; Lecture : 00\n\nTaper une touche <key>";
    }
    expected += "Taper une touche <key>";
    EXPECT_EQ(RunWithCard(CARD_OK, [](int, int) { return 0; }), expected);
}

TEST(TestSequence, OneBadValueAtAddressZero) {
    auto rule = [](int address, int last) { return address == 0 && last == 0xEC ? 0x05 : HealthyCard(address, last); };
    std::string expected = std::string(kInitOk) + kZeroHeader + "\nKO ; Ecriture : ec Lecture : 05" +
                           "\n\nTaper une touche <key>" + Header("0x01") + "OK \n" + Header("0x02") + "OK\n" +
                           Header("0x04") + "OK\n" + Header("0x08") + "OK\n" + Header("0x10") + "OK\n" +
                           Header("0x20") + "OK\n" + "Taper une touche <key>";
    EXPECT_EQ(RunWithCard(CARD_OK, rule), expected);
}

TEST(TestSequence, OnlyTheLastAddressFails) {
    auto rule = [](int address, int last) { return address == 0x20 ? 0x0C : HealthyCard(address, last); };
    std::string expected = std::string(kInitOk) + kZeroHeader + "OK\n" + Header("0x01") + "OK \n" +
                           Header("0x02") + "OK\n" + Header("0x04") + "OK\n" + Header("0x08") + "OK\n" +
                           Header("0x10") + "OK\n" + Header("0x20") +
                           "\nKO ; Lecture : 0c\n\nTaper une touche <key>Taper une touche <key>";
    EXPECT_EQ(RunWithCard(CARD_OK, rule), expected);
}

TEST(TestSequence, FailedExchangesNeverPass) {
    // A card pulled out: every read fails. Address 0x01 expects 0x00, the
    // value a careless failure path would produce.
    std::string transcript = RunWithCard(CARD_OK, [](int, int) { return CARD_READ_FAILED; });
    EXPECT_EQ(transcript.find("OK \n"), std::string::npos);
    EXPECT_EQ(transcript.find("Tous les tests sont OK"), std::string::npos);
    EXPECT_NE(transcript.find(Header("0x01") + "\nKO ; Lecture : "), std::string::npos);
}

TEST(TestSequence, InitialisationFailureEndsAtOnce) {
    for (int code : {CARD_NOT_FOUND, CARD_NO_SETUP_LIBRARY, CARD_NO_MEMORY, CARD_OPEN_FAILED}) {
        int status = -1;
        std::string expected = "Initialisation incorrecte de la carte KVT7Lonx3, Erreur=" + std::to_string(code) + "\n";
        EXPECT_EQ(RunWithCard(code, HealthyCard, &status), expected);
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
