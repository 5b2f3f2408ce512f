// SPDX-License-Identifier: MIT
// The Linux card transfers' reply time-out, over pipes standing in for the
// hidraw node: a reply that is there, a card that stays silent, a card
// that is gone.
#include <gtest/gtest.h>

#include <unistd.h>

#include "card_system.h"
#include "clock.h"

namespace {

long long NowMs() {
    return ClockMonotonicUs() / 1000;
}

class CardIoTest : public ::testing::Test {
protected:
    int commands[2], replies[2];
    void SetUp() override {
        ASSERT_EQ(pipe(commands), 0);
        ASSERT_EQ(pipe(replies), 0);
        CardWriteHandle = commands[1];
        CardReadHandle = replies[0];
    }
    void TearDown() override {
        for (int fd : {commands[0], commands[1], replies[0], replies[1]})
            if (fd >= 0) close(fd);
        CardReplyWaitSet(-1);
        CardWriteHandle = CardReadHandle = CARD_INVALID_HANDLE;
    }
    // The 64 data bytes of a reply whose value byte is value.
    void Answer(int value) {
        unsigned char reply[CARD_REPORT_SIZE - 1] = {0x90, (unsigned char)value};
        ASSERT_EQ(write(replies[1], reply, sizeof reply), (ssize_t)sizeof reply);
    }
};

TEST_F(CardIoTest, ReplyWithinTheTimeOut) {
    for (int timeout : {-1, 100}) {
        CardReplyWaitSet(timeout);
        Answer(0xEC);
        EXPECT_EQ(CardRead(0x20), 0xEC) << "time-out " << timeout;
        EXPECT_EQ(CardReplyTimedOut(), 0);
    }
}

TEST_F(CardIoTest, SilentCardEndsTheReadAtTheTimeOut) {
    CardReplyWaitSet(150);
    long long start = NowMs();
    EXPECT_EQ(CardRead(0x01), CARD_READ_FAILED);
    long long waited = NowMs() - start;
    EXPECT_EQ(CardReplyTimedOut(), 1);
    EXPECT_GE(waited, 150);
    EXPECT_LT(waited, 1500);
    // The command went out all the same, whole.
    unsigned char command[CARD_REPORT_SIZE];
    EXPECT_EQ(read(commands[0], command, sizeof command), CARD_REPORT_SIZE);
    EXPECT_EQ(command[1], 0x90);
    EXPECT_EQ(command[2], 0x01);
}

TEST_F(CardIoTest, CardGoneIsAFailedTransferNotATimeOut) {
    CardReplyWaitSet(5000);
    close(replies[1]);
    replies[1] = -1;
    long long start = NowMs();
    EXPECT_EQ(CardRead(0x01), CARD_READ_FAILED);
    EXPECT_EQ(CardReplyTimedOut(), 0);
    EXPECT_LT(NowMs() - start, 1000);
}

}  // namespace
