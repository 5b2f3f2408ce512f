// SPDX-License-Identifier: MIT
// The bytes of each command report, and what the replies are made into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card.h"
#include "fake_card_system.h"

namespace {

// Expected reports are padded with zeros to CARD_REPORT_SIZE, so any stray byte after the
// command's own bytes fails the comparison; byte 0 is 0x00 in each case.
std::vector<unsigned char> Report(std::vector<unsigned char> start) {
    start.resize(CARD_REPORT_SIZE, 0);
    return start;
}

class CardReportTest : public ::testing::Test {
protected:
    void SetUp() override { FakeReset(); }
};

TEST_F(CardReportTest, EachCommandWritesOneWholeReport) {
    struct Case {
        const char *name;
        int (*call)();
        std::vector<unsigned char> report;
        int reads;
    };
    // Address and value keep only their low byte: 0x120 goes out as 0x20, and 0x101 and 0x1FF as
    // 0x01 and 0xFF.
    const Case cases[] = {
        {"read 0x20", [] { return CardRead(0x20); }, {0x00, 0x90, 0x20}, 1},
        {"read drops high bits", [] { return CardRead(0x120); }, {0x00, 0x90, 0x20}, 1},
        {"write", [] { return CardWrite(0x00, 0xAB); }, {0x00, 0xA0, 0x00, 0xAB}, 0},
        {"write drops high bits", [] { return CardWrite(0x101, 0x1FF); }, {0x00, 0xA0, 0x01, 0xFF}, 0},
        {"B0", [] { return CardSendB0(1, 2, 3); }, {0x00, 0xB0, 0x01, 0x02, 0x03}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeReset();
        c.call();
        ASSERT_EQ(gFake.writes.size(), 1u);
        EXPECT_EQ(gFake.writes[0], Report(c.report));
        EXPECT_EQ(gFake.reads, c.reads);
    }
}

// Reply byte 1 is ignored: each of the three values there leaves the result equal to byte 2.
TEST_F(CardReportTest, ReadReturnsReplyByteTwoWhateverByteOne) {
    for (int byte1 : {0x00, 0x90, 0xFF}) {
        for (int value : {0x00, 0x05, 0xEC, 0xFF}) {
            gFake.readReply[1] = (unsigned char)byte1;
            gFake.readReply[2] = (unsigned char)value;
            EXPECT_EQ(CardRead(0x04), value) << "byte 1 " << byte1;
        }
    }
}

// When the write fails, no reply is read, and CardWrite and CardSendB0 both return 0; when only
// the read fails, CardWrite still returns non-zero, since it awaits no reply.
TEST_F(CardReportTest, FailedTransferReadsAsNoByteAtAll) {
    gFake.writeFails = true;
    EXPECT_EQ(CardRead(0x01), CARD_READ_FAILED);
    EXPECT_EQ(gFake.reads, 0) << "no reply is awaited for a command that never left";
    EXPECT_EQ(CardWrite(0x00, 1), 0);
    EXPECT_EQ(CardSendB0(1, 2, 3), 0);

    FakeReset();
    gFake.readFails = true;
    EXPECT_EQ(CardRead(0x01), CARD_READ_FAILED);
    EXPECT_NE(CardWrite(0x00, 1), 0);
}

// Identification against the interface the handles are open on.
std::string Identify(const std::string &cardText) {
    FakeReset();
    FakeInterface interface;
    interface.path = "card";
    interface.identification = cardText;
    gFake.interfaces.push_back(interface);
    CardReadHandle = 100;
    char text[CARD_TEXT_SIZE];
    // The buffer is filled with 'x' first, so the returned string only ends where CardIdentify put
    // a NUL.
    memset(text, 'x', sizeof text);
    CardIdentify(text);
    return text;
}

TEST_F(CardReportTest, IdentifyCopiesTheTextUpToItsNul) {
    EXPECT_EQ(Identify("Kvt7Lonx3 V1.07"), "Kvt7Lonx3 V1.07");
    EXPECT_EQ(gFake.writes.at(0), Report({0x00, 0x80}));
    EXPECT_EQ(Identify(""), "");
}

TEST_F(CardReportTest, IdentifyStopsAtTheReportEndWithoutNul) {
    std::string full(CARD_REPORT_SIZE - 2, 'A');  // fills bytes 2 to 64, no NUL
    EXPECT_EQ(Identify(full), full);
}

// Both a failed reply and a failed command leave an empty string in place of the old "stale" text.
TEST_F(CardReportTest, IdentifyYieldsEmptyTextWhenTheExchangeFails) {
    char text[CARD_TEXT_SIZE] = "stale";
    gFake.readFails = true;
    CardIdentify(text);
    EXPECT_STREQ(text, "");
    strcpy(text, "stale");
    FakeReset();
    gFake.writeFails = true;
    CardIdentify(text);
    EXPECT_STREQ(text, "");
}

}  // namespace
