// SPDX-License-Identifier: MIT
// The exchanges of a passing bench test, made the way a program of its own
// would make them without kvt7test's layers: the identification, then 256
// times a write and a read-back at address 0x00, then the six fixed-value
// reads: CARD_RUN_COMMANDS command reports out, CARD_RUN_REPLIES replies in.
#ifndef KVT7_BENCH_EXCHANGES_H
#define KVT7_BENCH_EXCHANGES_H

#include "card_protocol.h"

// A command report with its report-ID byte first; a reply's data bytes.
enum { BENCH_REPORT_SIZE = CARD_REPORT_SIZE, BENCH_REPLY_SIZE = CARD_REPORT_DATA_SIZE };

// How reports reach the card. Both return nonzero when the whole report
// went out or came in.
struct BenchTransport {
    int (*send)(const unsigned char report[BENCH_REPORT_SIZE]);
    int (*receive)(unsigned char reply[BENCH_REPLY_SIZE]);
};

// Returns 0 when every reply was a healthy card's; otherwise says on stderr
// which was not, and returns 1 at once.
int RunBenchExchanges(const BenchTransport *transport);

#endif
