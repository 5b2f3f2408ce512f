// SPDX-License-Identifier: MIT
// The simulated card's behaviour, command by command, healthy and with faults.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "card_model.h"

namespace {

struct Exchange {
    CardModelAnswer answer;
    unsigned char reply[CARD_MODEL_DATA_SIZE];
};

Exchange Send(std::vector<unsigned char> bytes) {
    unsigned char command[CARD_MODEL_DATA_SIZE] = {};
    // The bytes are copied into a zeroed command, so a short vector leaves every later byte 0x00;
    // the vector must not be longer than CARD_MODEL_DATA_SIZE.
    memcpy(command, bytes.data(), bytes.size());
    Exchange exchange;
    // The reply is filled with 0xCC before the call, so any byte the model leaves unwritten reads
    // as 0xCC and not as leftover stack contents.
    memset(exchange.reply, 0xCC, sizeof exchange.reply);
    exchange.answer = CardModelCommand(command, exchange.reply);
    return exchange;
}

// The value the card presents at address; fails the test when no reply comes.
int Read(int address) {
    Exchange exchange = Send({0x90, (unsigned char)address});
    EXPECT_EQ(exchange.answer, CARD_MODEL_REPLY) << "read at " << address;
    // The value is reply byte 1; byte 0 of the reply is not checked here.
    return exchange.reply[1];
}

void Write(int address, int value) {
    EXPECT_EQ(Send({0xA0, (unsigned char)address, (unsigned char)value}).answer, CARD_MODEL_NO_REPLY);
}

std::string Identify() {
    Exchange exchange = Send({0x80});
    EXPECT_EQ(exchange.answer, CARD_MODEL_REPLY);
    // The text starts at reply byte 1, and strnlen stops at CARD_MODEL_DATA_SIZE - 1 bytes, so a
    // reply without a NUL is never read past its end.
    const char *text = (const char *)exchange.reply + 1;
    size_t length = strnlen(text, CARD_MODEL_DATA_SIZE - 1);
    EXPECT_LT(length, (size_t)CARD_MODEL_DATA_SIZE - 1) << "no NUL in the reply";
    return std::string(text, length);
}

void Apply(const std::vector<const char *> &options) {
    // An ASSERT inside a void helper returns only from Apply, so the first refused option skips
    // the rest, but the calling test goes on.
    for (const char *option : options) ASSERT_TRUE(CardModelOption(option)) << option;
}

class CardModelTest : public ::testing::Test {
protected:
    // The model keeps its values, faults and exchange count between calls, so every test starts
    // from a reset card.
    void SetUp() override { CardModelReset(); }
};

// Only addresses 0x02, 0x04, 0x08, 0x10 and 0x20 hold fixed non-zero values; 0x00 starts at zero,
// and neighbours such as 0x03, 0x21 and 0xFF read zero.
TEST_F(CardModelTest, HealthyCardPresentsItsFixedValuesAndZeroElsewhere) {
    const struct {
        int address;
        int value;
    } cases[] = {
        {0x00, 0x00}, {0x01, 0x00}, {0x02, 0xFF}, {0x04, 0x55}, {0x08, 0xAA}, {0x10, 0x33},
        {0x20, 0xEC}, {0x03, 0x00}, {0x40, 0x00}, {0x80, 0x00}, {0x21, 0x00}, {0xFF, 0x00},
    };
    for (const auto &c : cases) EXPECT_EQ(Read(c.address), c.value) << "address " << c.address;
}

TEST_F(CardModelTest, Address0GivesBackEveryValueWritten) {
    // All 256 byte values are written and read back in turn; ASSERT ends the loop at the first
    // mismatch, so one fault gives one failure and not hundreds.
    for (int value = 0; value <= 0xFF; value++) {
        Write(0x00, value);
        ASSERT_EQ(Read(0x00), value);
    }
}

TEST_F(CardModelTest, WritesElsewhereChangeNothing) {
    Write(0x00, 0x5A);
    const int addresses[] = {0x01, 0x20, 0x03, 0xFF};
    for (int address : addresses) Write(address, 0x12);
    EXPECT_EQ(Read(0x00), 0x5A);
    EXPECT_EQ(Read(0x01), 0x00);
    EXPECT_EQ(Read(0x20), 0xEC);
    EXPECT_EQ(Read(0x03), 0x00);
    EXPECT_EQ(Read(0xFF), 0x00);
}

TEST_F(CardModelTest, HealthyIdentificationIsTheMajorVersionWithAMinor) {
    std::string text = Identify();
    // The prefix is 13 characters long, so the text must be longer than it: at least one character
    // of minor version follows "V1.".
    ASSERT_GT(text.size(), strlen("Kvt7Lonx3 V1."));
    EXPECT_EQ(text.substr(0, 13), "Kvt7Lonx3 V1.");
}

TEST_F(CardModelTest, CommandsWithoutReplyAreTakenSilently) {
    // The first command writes 0x01 at 0x00, which the read after the loop expects; the others are
    // a B0, unknown codes and a read code off by one.
    const std::vector<unsigned char> commands[] = {
        {0xA0, 0x00, 0x01}, {0xB0, 1, 2, 3}, {0x00}, {0x81}, {0x91, 0x02}, {0xFF},
    };
    for (const auto &command : commands) {
        EXPECT_EQ(Send(command).answer, CARD_MODEL_NO_REPLY) << "command " << (int)command[0];
    }
    // Unknown commands touch nothing: the card still answers as before.
    EXPECT_EQ(Read(0x00), 0x01);
    EXPECT_EQ(Read(0x02), 0xFF);
}

// Nothing is remembered before the first B0, only the latest of two is kept, and a reset forgets
// it again.
TEST_F(CardModelTest, B0ParametersAreRemembered) {
    unsigned char parameters[3];
    EXPECT_FALSE(CardModelLastB0(parameters));
    Send({0xB0, 0x01, 0x02, 0x03});
    Send({0xB0, 0xAB, 0xCD, 0xEF});
    ASSERT_TRUE(CardModelLastB0(parameters));
    EXPECT_EQ(parameters[0], 0xAB);
    EXPECT_EQ(parameters[1], 0xCD);
    EXPECT_EQ(parameters[2], 0xEF);
    CardModelReset();
    EXPECT_FALSE(CardModelLastB0(parameters));
}

// From the table: byte values take one or two hex digits with an optional 0x; identification text
// of 62 characters is accepted and 63 refused; counts are decimal and must not overflow.
TEST_F(CardModelTest, OptionsAreCheckedBeforeTheyApply) {
    const struct {
        const char *option;
        bool valid;
    } cases[] = {
        {"--stuck=00", true},       {"--stuck=ec", true},         {"--stuck=0xEC", true},
        {"--stuck=5", true},        {"--stuck=", false},          {"--stuck=100", false},
        {"--stuck=g0", false},      {"--stuck", false},           {"--stuckx=00", false},
        {"--wrong=20:ed", true},    {"--wrong=20", false},        {"--wrong=20:", false},
        {"--wrong=120:00", false},  {"--wrong=20:00:00", false},  {"--bad-write=05", true},
        {"--bad-write=05:07", true}, {"--bad-write=05:05", false}, {"--bad-write=05x", false},
        {"--ident=kvt7lonx3 V1.0", true}, {"--ident=", true},
        {"--ident=12345678901234567890123456789012345678901234567890123456789012", true},
        {"--ident=123456789012345678901234567890123456789012345678901234567890123", false},
        {"--silent-after=0", true}, {"--silent-after=263", true}, {"--silent-after=-1", false},
        {"--silent-after=1f", false}, {"--unplug-after=3", true}, {"--unplug-after=", false},
        {"--unplug-after=99999999999999999999", false}, {"", false}, {"stuck=00", false},
        {"--help", false},
    };
    for (const auto &c : cases) {
        // Each option is tried on a fresh card, so an option accepted earlier cannot change
        // whether a later one is accepted.
        CardModelReset();
        EXPECT_EQ(CardModelOption(c.option) != 0, c.valid) << c.option;
    }
}

// A refused option has no partial effect: the fixed value, writing at 0x00 and the identification
// all stay healthy.
TEST_F(CardModelTest, RefusedOptionLeavesTheCardAsItWas) {
    EXPECT_FALSE(CardModelOption("--stuck=100"));
    EXPECT_FALSE(CardModelOption("--bad-write=05:05"));
    EXPECT_FALSE(CardModelOption("--ident=123456789012345678901234567890123456789012345678901234567890123"));
    EXPECT_EQ(Read(0x02), 0xFF);
    Write(0x00, 0x05);
    EXPECT_EQ(Read(0x00), 0x05);
    EXPECT_EQ(Identify().substr(0, 13), "Kvt7Lonx3 V1.");
}

// Each fault, alone and combined: the value read at an address after a
// given value was written at 0x00.
TEST_F(CardModelTest, ValueFaultsChangeOnlyWhatTheyName) {
    // From the table: --bad-write with one value stores that value with its lowest bit turned over
    // (0x05 reads 0x04, 0x00 reads 0x01), and with two values stores the second; a later --wrong
    // on the same address replaces the earlier one.
    const struct {
        std::vector<const char *> options;
        int written;
        int address;
        int read;
    } cases[] = {
        {{"--stuck=00"}, 0x01, 0x00, 0x00},
        {{"--stuck=00"}, 0x01, 0x02, 0x00},
        {{"--stuck=00"}, 0x01, 0x01, 0x00},
        {{"--stuck=a5"}, 0x01, 0x40, 0xA5},
        {{"--wrong=20:ed"}, 0x01, 0x20, 0xED},
        {{"--wrong=20:ed"}, 0x01, 0x10, 0x33},
        {{"--wrong=20:ed"}, 0x01, 0x00, 0x01},
        {{"--wrong=00:77"}, 0x01, 0x00, 0x77},
        {{"--wrong=20:ed", "--wrong=04:54"}, 0x01, 0x04, 0x54},
        {{"--wrong=20:ed", "--wrong=20:11"}, 0x01, 0x20, 0x11},
        {{"--bad-write=05"}, 0x05, 0x00, 0x04},
        {{"--bad-write=05"}, 0x06, 0x00, 0x06},
        {{"--bad-write=05"}, 0x04, 0x00, 0x04},
        {{"--bad-write=00"}, 0x00, 0x00, 0x01},
        {{"--bad-write=ff:00"}, 0xFF, 0x00, 0x00},
        {{"--bad-write=05:07", "--bad-write=09"}, 0x09, 0x00, 0x08},
        {{"--bad-write=05:07", "--bad-write=09"}, 0x05, 0x00, 0x07},
        {{"--bad-write=05"}, 0x05, 0x01, 0x00},
        // Where faults overlap: --wrong, then --stuck, then --bad-write.
        {{"--stuck=00", "--wrong=20:ec"}, 0x01, 0x20, 0xEC},
        {{"--wrong=20:ec", "--stuck=00"}, 0x01, 0x10, 0x00},
        {{"--bad-write=05:07", "--stuck=11"}, 0x05, 0x00, 0x11},
        {{"--bad-write=05:07", "--wrong=00:22"}, 0x05, 0x00, 0x22},
        {{"--ident=other"}, 0x05, 0x00, 0x05},
    };
    for (const auto &c : cases) {
        CardModelReset();
        Apply(c.options);
        Write(0x00, c.written);
        // The label names the first option and adds "..." when more were given.
        std::string label = std::string(c.options[0]) + (c.options.size() > 1 ? " ..." : "");
        EXPECT_EQ(Read(c.address), c.read) << label << " written " << c.written << " at " << c.address;
    }
}

// The last text is 62 characters, the longest --ident accepts.
TEST_F(CardModelTest, IdentificationTextCanBeAnyText) {
    const char *texts[] = {
        "KVT7LONX3 V1.4", "kvt7lonx3 V1.4", "Kvt7Lonx3 V2.0", "Kvt7Lonx3 V", "Other card", "",
        "Kvt7Lonx3 V1.0123456789012345678901234567890123456789012345678",
    };
    for (const char *text : texts) {
        CardModelReset();
        ASSERT_TRUE(CardModelOption((std::string("--ident=") + text).c_str()));
        EXPECT_EQ(Identify(), text);
        // The rest of the card stays healthy.
        EXPECT_EQ(Read(0x20), 0xEC);
    }
}

// Every command report counts as one exchange, whether it is answered or not.
// Answers per exchange: R reply, N no reply, S silent, U unplugged.
TEST_F(CardModelTest, CardGoesAwayAfterItsExchanges) {
    // From the table, with both limits the unplugging wins from its own exchange on:
    // unplug-after=4 with silent-after=2 gives two replies, two silences, then unplugged; with
    // equal limits the card is unplugged, not silent.
    const struct {
        std::vector<const char *> options;
        const char *answers;
    } cases[] = {
        {{}, "RNRNRNRNRN"},
        {{"--silent-after=0"}, "SSSSSSSSSS"},
        {{"--silent-after=3"}, "RNRSSSSSSS"},
        {{"--unplug-after=0"}, "UUUUUUUUUU"},
        {{"--unplug-after=5"}, "RNRNRUUUUU"},
        // A card that has gone silent can still be pulled out later.
        {{"--unplug-after=4", "--silent-after=2"}, "RNSSUUUUUU"},
        {{"--silent-after=4", "--unplug-after=2"}, "RNUUUUUUUU"},
        {{"--silent-after=2", "--unplug-after=2"}, "RNUUUUUUUU"},
    };
    // Alternates answered and unanswered commands.
    const std::vector<unsigned char> commands[] = {{0x80}, {0xA0, 0x00, 0x07}, {0x90, 0x00}, {0xB0, 1, 2, 3}};
    // Ten exchanges cycle through the four commands, so answered and unanswered commands alternate
    // as R and N on a healthy card.
    for (const auto &c : cases) {
        CardModelReset();
        Apply(c.options);
        std::string answers;
        // The answer is used as an index into "NRSU", so each letter stands for the answer whose
        // value is its position in that string.
        for (size_t i = 0; i < strlen(c.answers); i++) answers += "NRSU"[Send(commands[i % 4]).answer];
        EXPECT_EQ(answers, c.answers) << (c.options.empty() ? "healthy" : c.options[0]);
    }
}

// A card that has gone away stays away until the model is reset, and the
// reset clears every fault with it.
TEST_F(CardModelTest, ResetBringsBackAHealthyCard) {
    // With --unplug-after=1 the identification is the one exchange counted, and the read after it
    // already finds the card gone.
    Apply({"--stuck=00", "--wrong=20:ed", "--bad-write=05", "--ident=Other", "--unplug-after=1"});
    Send({0x80});
    EXPECT_EQ(Send({0x90, 0x02}).answer, CARD_MODEL_UNPLUGGED);
    // Reset brings back the card and also drops --stuck, --wrong, --bad-write and --ident, as the
    // four checks below show.
    CardModelReset();
    Write(0x00, 0x05);
    EXPECT_EQ(Read(0x00), 0x05);
    EXPECT_EQ(Read(0x02), 0xFF);
    EXPECT_EQ(Read(0x20), 0xEC);
    EXPECT_EQ(Identify().substr(0, 13), "Kvt7Lonx3 V1.");
}

// Only the presence of each option name in the usage text is checked, not its wording.
TEST_F(CardModelTest, UsageNamesEveryOption) {
    std::string usage = CardModelUsage();
    const char *names[] = {"--stuck=", "--wrong=", "--bad-write=", "--ident=", "--silent-after=", "--unplug-after="};
    for (const char *name : names) EXPECT_NE(usage.find(name), std::string::npos) << name;
}

}  // namespace
