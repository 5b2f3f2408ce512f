// SPDX-License-Identifier: MIT
// The whole console transcript of a run, against a scripted card. A wait
// shows in the transcript as "<key>".
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "card.h"
#include "console.h"
#include "bench_test.h"
#include "card_tests.h"
#include "kvt7test_transcript.h"

namespace {

// What CardInit returns; RunWithCard sets it before each run.
int gInitResult;
// The low byte last written to any address whose low byte is 0, so that reads there can echo it
// back.
int gAddressZero;
// Gives what CardRead returns from the address's low byte and the value last written at address 0.
std::function<int(int address, int lastWritten)> gReadRule;

}  // namespace

int CardInit(void) { return gInitResult; }
// Every write reports success; only writes to addresses with low byte 0 are kept, masked to a
// byte, so 0x1EC is stored as 0xEC.
int CardWrite(int address, int value) {
    if ((address & 0xFF) == 0) gAddressZero = value & 0xFF;
    return 1;
}
// Only the low byte of the address reaches the rule, so 0x120 reads as 0x20 would.
int CardRead(int address) { return gReadRule(address & 0xFF, gAddressZero); }

void ConsoleBegin(void) {}
// Printing instead of waiting puts each wait into the captured output at the point where it
// happens.
void WaitForKey(void) { ConsolePrint("<key>"); }

namespace {

// Address 0 returns whatever was last written there, and each of 0x02, 0x04, 0x08, 0x10 and 0x20
// returns its own fixed byte; any other address reads 0x00.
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

// Resets all three globals so that no run sees another's state, then captures standard output
// around one RunBenchTest call; status is optional.
std::string RunWithCard(int initResult, std::function<int(int, int)> rule, int *status = nullptr) {
    gInitResult = initResult;
    gReadRule = rule;
    // Before any write, a read at address 0 gives 0.
    gAddressZero = 0;
    testing::internal::CaptureStdout();
    int result = RunBenchTest();
    if (status) *status = result;
    return testing::internal::GetCapturedStdout();
}

// Each key wait shows as "<key>" after its prompt.
const std::string kKeyPrompt = kPrompt + "<key>";

TEST(TestSequence, HealthyCardPassesEveryTest) {
    int status = -1;
    EXPECT_EQ(RunWithCard(CARD_OK, HealthyCard, &status),
              kInitOk + kZeroHeader + "OK\n" + kFixedPasses + kAllOk + kKeyPrompt);
    EXPECT_EQ(status, 0);
}

TEST(TestSequence, CardReadingZeroEverywhere) {
    EXPECT_EQ(RunWithCard(CARD_OK, [](int, int) { return 0; }), StuckAtZeroRun(kKeyPrompt));
}

TEST(TestSequence, OneBadValueAtAddressZero) {
    // Address 0 goes wrong only just after 0xEC was written to it, reading 0x05; every other
    // exchange stays healthy.
    auto rule = [](int address, int last) { return address == 0 && last == 0xEC ? 0x05 : HealthyCard(address, last); };
    EXPECT_EQ(RunWithCard(CARD_OK, rule),
              kInitOk + kZeroHeader + ZeroFailure(0xEC, "05") + "\n\n" + kKeyPrompt + kFixedPasses + kKeyPrompt);
}

TEST(TestSequence, OnlyTheLastAddressFails) {
    // 0x20 reads 0x0C where a healthy card gives 0xEC; no other address changes.
    auto rule = [](int address, int last) { return address == 0x20 ? 0x0C : HealthyCard(address, last); };
    EXPECT_EQ(RunWithCard(CARD_OK, rule), kInitOk + kZeroHeader + "OK\n" + FixedPassesBefore(0x20) + Header(0x20) +
                                              FixedFailure("0c", kKeyPrompt) + kKeyPrompt);
}

TEST(TestSequence, FailedExchangesNeverPass) {
    // A card pulled out: every read fails. Address 0x01 expects 0x00, the
    // value a careless failure path would produce.
    std::string transcript = RunWithCard(CARD_OK, [](int, int) { return CARD_READ_FAILED; });
    // Only what must not appear is checked, because the exact wording of a failed read is left
    // open.
    EXPECT_EQ(transcript.find("OK \n"), std::string::npos);
    EXPECT_EQ(transcript.find("Tous les tests sont OK"), std::string::npos);
    EXPECT_NE(transcript.find(Header(0x01) + "\nKO ; Lecture : "), std::string::npos);
}

TEST(TestSequence, InitialisationFailureEndsAtOnce) {
    // Each failure code must end the run with its one error line, and the run still returns 0.
    for (int code : {CARD_NOT_FOUND, CARD_NO_SETUP_LIBRARY, CARD_NO_MEMORY, CARD_OPEN_FAILED}) {
        int status = -1;
        std::string expected = "Initialisation incorrecte de la carte KVT7Lonx3, Erreur=" + std::to_string(code) + "\n";
        EXPECT_EQ(RunWithCard(code, HealthyCard, &status), expected);
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
