// SPDX-License-Identifier: MIT
// The four command reports and the replies of the two that answer.
#include <string.h>

#include "card_system.h"

CardHandle CardWriteHandle = CARD_INVALID_HANDLE;
CardHandle CardReadHandle = CARD_INVALID_HANDLE;
// How the open card's replies are waited for: the search sets it with the
// handles it opens (CardReplyWaitSet), and it goes with them; and whether
// the last wait ran out, for CardReplyTimedOut.
static int gReplyTimeoutMs = -1;
static int gReplyTimedOut;

void CardReplyWaitSet(int timeoutMs) {
    gReplyTimeoutMs = timeoutMs;
}

int CardReplyTimedOut(void) {
    return gReplyTimedOut;
}

static int SendCommand(int command, const int *parameters, int count) {
    CardReport report;
    memset(report, 0, sizeof report);
    report[CARD_COMMAND_BYTE] = (unsigned char)command;
    for (int i = 0; i < count; i++) report[CARD_PARAMETER_BYTE + i] = (unsigned char)(parameters[i] & 0xFF);
    return CardSystemWrite(report);
}

// A reply is taken as the answer to the command just written: the card
// numbers nothing, so there is nothing to check it against.
static int Exchange(int command, const int *parameters, int count, CardReport reply) {
    if (!SendCommand(command, parameters, count)) return 0;
    memset(reply, 0, CARD_REPORT_SIZE);
    return CardSystemRead(reply, gReplyTimeoutMs, &gReplyTimedOut);
}

void CardIdentify(char text[CARD_TEXT_SIZE]) {
    CardReport reply;
    text[0] = '\0';
    if (!Exchange(CARD_COMMAND_IDENTIFY, NULL, 0, reply)) return;
    // The card's text should end with a NUL inside the reply; a reply without
    // one is cut at the report's end rather than read past it.
    size_t length = 0;
    while (CARD_REPLY_DATA + length < CARD_REPORT_SIZE && reply[CARD_REPLY_DATA + length] != 0) length++;
    memcpy(text, reply + CARD_REPLY_DATA, length);
    text[length] = '\0';
}

static_assert(CARD_READ_FAILED < 0 || CARD_READ_FAILED > 0xFF, "a failed read must not look like a byte");

int CardRead(int address) {
    CardReport reply;
    if (!Exchange(CARD_COMMAND_READ, &address, 1, reply)) return CARD_READ_FAILED;
    return reply[CARD_REPLY_DATA];
}

int CardWrite(int address, int value) {
    const int parameters[] = {address, value};
    return SendCommand(CARD_COMMAND_WRITE, parameters, 2);
}

int CardSendB0(int first, int second, int third) {
    const int parameters[] = {first, second, third};
    return SendCommand(CARD_COMMAND_B0, parameters, 3);
}
