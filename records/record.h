// SPDX-License-Identifier: MIT
// One record as kvt7batch writes it (kvt7batch(1), THE RECORD), parsed for
// the programs that read records: every field, checked for its type, so
// that a reader never has to look at the JSON itself. A record of any
// version that wrote records parses; the fields later versions added
// (port, record_id) say whether they were there.
#ifndef KVT7_RECORD_H
#define KVT7_RECORD_H

#include <stddef.h>

#include <string>
#include <vector>

enum RecordOutcome { RECORD_PASS, RECORD_FAIL, RECORD_REFUSED, RECORD_NO_ANSWER, RECORD_INTERRUPTED, RECORD_OUTCOME_COUNT };
enum RecordTestOutcome { RECORD_TEST_PASS, RECORD_TEST_FAIL, RECORD_TEST_NO_ANSWER, RECORD_TEST_NOT_RUN };

// The seven tests, in the order they run: the write/read test at 0x00, then
// the six fixed-value reads.
enum { RECORD_TEST_COUNT = 7 };
extern const int kRecordTestAddresses[RECORD_TEST_COUNT];

// A string field that a record may hold as null; for the fields that later
// versions added, present says whether the record had it at all.
struct RecordText {
    bool present;
    bool null;
    std::string text;
};

struct RecordTest {
    int address;
    int expected;  // -1 where the record has null (the 0x00 test)
    int read;      // -1 where the record has null or none (the 0x00 test)
    RecordTestOutcome outcome;
};

struct RecordMismatch {
    int written;
    int read;
};

// The strings and the list keep their memory from one parse to the next, so
// that a reader going through many lines with one Record allocates only
// while its longest fields grow.
struct Record {
    std::string tool;
    std::string version;
    std::string host;
    std::string started;   // as written: ISO 8601, UTC
    std::string finished;
    long long startedMs;   // the same instants, in milliseconds since 1970-01-01 UTC
    long long finishedMs;
    long long durationMs;
    RecordText path;
    RecordText hardwareId;
    RecordText serial;
    RecordText identification;
    long long resultCode;
    RecordOutcome outcome;
    // Empty for a card that was refused; otherwise the seven, in the
    // record's order.
    RecordTest tests[RECORD_TEST_COUNT];
    int testCount;
    // The 0x00 test's values that read back wrong.
    std::vector<RecordMismatch> mismatches;
    RecordText port;
    RecordText recordId;
    // The line as the parse left it (its strings undone in place): room
    // kept from line to line, of no use to a reader.
    std::string line;
};

// Why a line is no record: "not JSON", "missing field host", "mistyped field
// tests[2].read", "unknown outcome \"maybe\"" ...
struct RecordReason {
    char text[112];
};

// Parses one line, its bytes without the newline. Returns true with every
// field of *record set, or false with *reason set and *record unspecified.
bool RecordParse(const char *bytes, size_t length, Record *record, RecordReason *reason);

// The names the record gives outcomes ("no-answer" ...).
const char *RecordOutcomeName(RecordOutcome outcome);
const char *RecordTestOutcomeName(RecordTestOutcome outcome);

#endif
