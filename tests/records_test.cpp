// SPDX-License-Identifier: MIT
// The records' room: a line of each kind read into a Record or refused with
// its reason, the records' instants, and the lines of a file with their
// offsets, whole, torn, too long, and while the file grows.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "record.h"
#include "record_lines.h"
#include "record_time.h"

namespace {

// A record as kvt7batch 1.1.0 writes it, its tests given apart.
std::string Line(const std::string &outcome, const std::string &tests, const std::string &more = "") {
    // Only outcome and tests change between lines. Every other field has fixed text, so a case can
    // use With() to reach one field by its exact text. The extra fields in more go after tests and
    // before the closing brace.
    return "{\"tool\":\"kvt7batch\",\"version\":\"1.1.0\",\"host\":\"bench-3\",\"started\":\"2026-12-13T10:00:00.123Z\","
           "\"finished\":\"2026-12-13T10:00:00.935Z\",\"duration_ms\":812,\"path\":\"/dev/hidraw3\","
           "\"hardware_id\":\"HID\\\\VID_04D8&PID_003F&REV_0102\",\"serial\":\"A1B2C3\",\"identification\":\"Kvt7Lonx3 V1.2\","
           "\"result_code\":0,\"outcome\":\"" +
           outcome + "\",\"tests\":[" + tests + "]" + more + "}";
}

// Builds the six fixed-read entries. Each entry starts with a comma, so the result can follow the
// 0x00 test's object directly. Reads are spliced in raw rather than quoted, so a caller can pass
// "null" for a read that never happened.
std::string Fixed(const char *outcomes[6], const char *reads[6]) {
    // Entry i of outcomes and reads goes with kAddresses[i]. These are the six addresses in the
    // order the records list them.
    static const int kAddresses[] = {1, 2, 4, 8, 16, 32};
    static const int kExpected[] = {0, 255, 85, 170, 51, 236};
    std::string tests;
    for (int i = 0; i < 6; i++) {
        tests += ",{\"address\":" + std::to_string(kAddresses[i]) + ",\"expected\":" + std::to_string(kExpected[i]) +
                 ",\"read\":" + reads[i] + ",\"outcome\":\"" + outcomes[i] + "\"}";
    }
    return tests;
}

const char *kAllPass[6] = {"pass", "pass", "pass", "pass", "pass", "pass"};
// These are the numbers of kExpected written as JSON text, so each fixed read in a passing record
// equals its expected value.
const char *kRightReads[6] = {"0", "255", "85", "170", "51", "236"};
// The full seven tests: first the 0x00 test, with a null expected and an empty mismatches list,
// then the six fixed reads.
const std::string kPassTests = "{\"address\":0,\"expected\":null,\"outcome\":\"pass\",\"mismatches\":[]}" +
                               Fixed(kAllPass, kRightReads);

// 0x00 fails with two mismatches, and the last fixed read (address 32) fails by reading 12 against
// 236. EveryFieldOfAFailedRecord checks these numbers.
const char *kFailAt20[6] = {"pass", "pass", "pass", "pass", "pass", "fail"};
const char *kReads20[6] = {"0", "255", "85", "170", "51", "12"};
const std::string kFailTests =
    "{\"address\":0,\"expected\":null,\"outcome\":\"fail\",\"mismatches\":[{\"written\":1,\"read\":0},"
    "{\"written\":65,\"read\":64}]}" +
    Fixed(kFailAt20, kReads20);

// The 0x00 test passed, then address 0x01 gave no answer and the five after it were not run. Every
// read is null.
const char *kSilentAt01[6] = {"no-answer", "not-run", "not-run", "not-run", "not-run", "not-run"};
const char *kNoReads[6] = {"null", "null", "null", "null", "null", "null"};
const std::string kSilentTests = "{\"address\":0,\"expected\":null,\"outcome\":\"pass\",\"mismatches\":[]}" +
                                 Fixed(kSilentAt01, kNoReads);

// Nothing at all was run: this is the tests array of an interrupted record.
const char *kNotRun[6] = {"not-run", "not-run", "not-run", "not-run", "not-run", "not-run"};
const std::string kInterruptedTests = "{\"address\":0,\"expected\":null,\"outcome\":\"not-run\",\"mismatches\":[]}" +
                                      Fixed(kNotRun, kNoReads);

// A refused record has a null path, hardware_id, serial and identification, result_code -1 and an
// empty tests array. Many cases change one piece of it with With().
const std::string kRefused =
    "{\"tool\":\"kvt7batch\",\"version\":\"1.1.0\",\"host\":\"bench-3\",\"started\":\"2026-12-13T10:00:00.123Z\","
    "\"finished\":\"2026-12-13T10:00:00.140Z\",\"duration_ms\":17,\"path\":null,\"hardware_id\":null,\"serial\":null,"
    "\"identification\":null,\"result_code\":-1,\"outcome\":\"refused\",\"tests\":[]}";

// Replaces the first text from in a line.
std::string With(std::string line, const std::string &from, const std::string &to) {
    size_t at = line.find(from);
    // If from is missing, the test fails here instead of the case silently keeping the line
    // unchanged. The line is still returned, so the case table gets built.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) line.replace(at, from.size(), to);
    return line;
}

// One line and what RecordParse must make of it. what names the case in failure output, and reason
// is the exact refusal text expected.
struct ParseCase {
    const char *what;
    std::string line;
    const char *reason;  // nullptr: a record
};

const std::vector<ParseCase> &Cases() {
    static const std::vector<ParseCase> kCases = {
        {"pass, version 1.1.0 (no port, no record_id)", Line("pass", kPassTests), nullptr},
        {"fail", Line("fail", kFailTests), nullptr},
        {"no-answer", Line("no-answer", kSilentTests), nullptr},
        {"interrupted", Line("interrupted", kInterruptedTests), nullptr},
        {"refused", kRefused, nullptr},
        {"with port and record_id",
         Line("pass", kPassTests, ",\"port\":\"1-2.3\",\"record_id\":\"0b0c5c1e-8f5e-4a57-9a3b-2d7f0c0e9a11\""), nullptr},
        {"with a null port", Line("pass", kPassTests, ",\"port\":null,\"record_id\":\"x\""), nullptr},
        {"fields a later version may add, passed over",
         Line("pass", kPassTests, ",\"fixture\":{\"slots\":[1,[2,{\"a\":null}]],\"ok\":true},\"note\":1.5"), nullptr},
        {"the same with its fields in another order",
         "{\"outcome\":\"refused\",\"tests\":[],\"result_code\":-1,\"identification\":null,\"serial\":null,"
         "\"hardware_id\":null,\"path\":null,\"duration_ms\":17,\"finished\":\"2026-12-13T10:00:00.140Z\","
         "\"started\":\"2026-12-13T10:00:00.123Z\",\"host\":\"bench-3\",\"version\":\"1.1.0\",\"tool\":\"kvt7batch\"}",
         nullptr},
        {"a line ending in a CR and blanks", kRefused + " \r", nullptr},
        {"torn (power lost mid-write)", Line("pass", kPassTests).substr(0, 200), "not JSON"},
        {"torn inside the last brace", kRefused.substr(0, kRefused.size() - 1), "not JSON"},
        {"a foreign text", "Dec 13 10:00:00 bench-3 kernel: usb 1-2: new device", "not JSON"},
        {"an empty line", "", "not JSON"},
        {"two records on one line", kRefused + kRefused, "not JSON"},
        {"a NUL after the record", kRefused + std::string(1, '\0') + "x", "not JSON"},
        {"a byte that is not UTF-8, raw", With(kRefused, "bench-3", "bench-\xe9"), "not JSON"},
        {"deeply nested in a field passed over", "{\"x\":" + std::string(100000, '['), "nested too deep"},
        {"an array", "[" + kRefused + "]", "not a JSON object"},
        {"a number", "42", "not a JSON object"},
        {"host missing", With(kRefused, "\"host\":\"bench-3\",", ""), "missing field host"},
        {"tests missing", With(kRefused, ",\"tests\":[]", ""), "missing field tests"},
        {"host a number", With(kRefused, "\"bench-3\"", "3"), "mistyped field host"},
        {"host null", With(kRefused, "\"bench-3\"", "null"), "mistyped field host"},
        {"duration a fraction", With(kRefused, "17", "17.5"), "mistyped field duration_ms"},
        {"duration a string", With(kRefused, "17", "\"17\""), "mistyped field duration_ms"},
        {"result code beyond 64 bits", With(kRefused, "-1,", "18446744073709551616,"), "mistyped field result_code"},
        {"started not UTC", With(kRefused, "10:00:00.123Z", "10:00:00.123+01:00"), "mistyped field started"},
        {"started on a day that does not exist", With(kRefused, "2026-12-13T10:00:00.123Z", "2026-02-29T10:00:00.123Z"),
         "mistyped field started"},
        {"serial an object", With(kRefused, "\"serial\":null", "\"serial\":{}"), "mistyped field serial"},
        {"port a number", Line("pass", kPassTests, ",\"port\":3"), "mistyped field port"},
        {"tests an object", With(kRefused, "\"tests\":[]", "\"tests\":{}"), "mistyped field tests"},
        {"unknown outcome", Line("maybe", kPassTests), "unknown outcome \"maybe\""},
        {"unknown outcome, odd bytes shown plainly", Line("pass\\u00e9\\n", kPassTests), "unknown outcome \"pass???\""},
        {"outcome null", With(kRefused, "\"refused\"", "null"), "mistyped field outcome"},
        {"six tests", Line("pass", kPassTests.substr(0, kPassTests.rfind(",{"))), "tests not the seven, each once"},
        {"a test twice", Line("pass", kPassTests.substr(0, kPassTests.rfind(",{")) + ",{\"address\":1,\"expected\":0,"
                                                                                     "\"read\":0,\"outcome\":\"pass\"}"),
         "tests not the seven, each once"},
        {"eight tests", Line("pass", kPassTests + ",{\"address\":1,\"expected\":0,\"read\":0,\"outcome\":\"pass\"}"),
         "more than seven tests"},
        {"a test that is a number", Line("pass", "1"), "mistyped field tests[0]"},
        {"an address no test has", Line("pass", With(kPassTests, "\"address\":4,", "\"address\":3,")),
         "mistyped field tests[3].address"},
        {"a read missing", Line("pass", With(kPassTests, "\"read\":85,", "")), "missing field tests[3].read"},
        {"a read beyond a byte", Line("pass", With(kPassTests, "\"read\":85,", "\"read\":256,")),
         "mistyped field tests[3].read"},
        {"a test outcome missing", Line("pass", With(kPassTests, ",\"outcome\":\"pass\",\"mismatches\"", ",\"mismatches\"")),
         "missing field tests[0].outcome"},
        {"an unknown test outcome", Line("pass", With(kPassTests, "\"read\":85,\"outcome\":\"pass\"", "\"read\":85,\"outcome\":\"skipped\"")),
         "unknown test outcome \"skipped\""},
        {"the 0x00 test without its mismatches", Line("pass", With(kPassTests, ",\"mismatches\":[]", "")),
         "missing field tests[0].mismatches"},
        {"mismatches on a fixed read", Line("pass", With(kPassTests, "\"read\":85,", "\"read\":85,\"mismatches\":[],")),
         "unexpected field tests[3].mismatches"},
        {"a mismatch without its read", Line("fail", With(kFailTests, "{\"written\":65,\"read\":64}", "{\"written\":65}")),
         "missing field tests[0].mismatches[1].read"},
        {"a mismatch read negative", Line("fail", With(kFailTests, "\"read\":64", "\"read\":-1")),
         "mistyped field tests[0].mismatches[1].read"},
        {"a mismatch that is a string", Line("fail", With(kFailTests, "{\"written\":65,\"read\":64}", "\"65\"")),
         "mistyped field tests[0].mismatches[1]"},
    };
    return kCases;
}

TEST(RecordParse, EachKindOfLineIsARecordOrSaysWhyNot) {
    // One Record is reused for every case, as a reader reuses it line after line.
    Record record;
    for (const ParseCase &c : Cases()) {
        SCOPED_TRACE(c.what);
        RecordReason reason = {};
        bool parsed = RecordParse(c.line.data(), c.line.size(), &record, &reason);
        // Parsing must succeed for exactly the cases with no reason. When it does not, the reason
        // is printed.
        EXPECT_EQ(parsed, c.reason == nullptr) << reason.text;
        if (c.reason != nullptr) {
            // Reasons are compared as whole strings. Their wording, including field paths such as
            // tests[3].read, is part of what is tested.
            EXPECT_STREQ(reason.text, c.reason);
        }
    }
}

// Parses a line that must be a record. A refusal fails the test and shows both the reason and the
// line. The result lets callers ASSERT on it.
bool Parse(const std::string &line, Record *record) {
    RecordReason reason = {};
    bool parsed = RecordParse(line.data(), line.size(), record, &reason);
    EXPECT_TRUE(parsed) << reason.text << "\n" << line;
    return parsed;
}

// Gives each test as "address:outcome " in record order, so one string comparison checks both the
// order and the outcomes.
std::string TestOutcomes(const Record &r) {
    std::string outcomes;
    for (int i = 0; i < r.testCount; i++)
        outcomes += std::to_string(r.tests[i].address) + ":" + RecordTestOutcomeName(r.tests[i].outcome) + " ";
    return outcomes;
}

TEST(RecordParse, EveryFieldOfAFailedRecord) {
    Record r;
    ASSERT_TRUE(Parse(Line("fail", kFailTests), &r));
    EXPECT_EQ(r.tool, "kvt7batch");
    EXPECT_EQ(r.version, "1.1.0");
    EXPECT_EQ(r.host, "bench-3");
    EXPECT_EQ(r.started, "2026-12-13T10:00:00.123Z");
    EXPECT_EQ(r.finished, "2026-12-13T10:00:00.935Z");
    EXPECT_EQ(r.startedMs, 1797156000123LL);  // date -ud 2026-12-13T10:00:00Z +%s
    // The instants keep their milliseconds: 935 - 123 in the texts gives the same 812 as
    // duration_ms.
    EXPECT_EQ(r.finishedMs - r.startedMs, 812);
    EXPECT_EQ(r.durationMs, 812);
    EXPECT_FALSE(r.path.null);
    EXPECT_EQ(r.path.text, "/dev/hidraw3");
    EXPECT_EQ(r.hardwareId.text, "HID\\VID_04D8&PID_003F&REV_0102");
    EXPECT_EQ(r.serial.text, "A1B2C3");
    EXPECT_EQ(r.identification.text, "Kvt7Lonx3 V1.2");
    EXPECT_EQ(r.resultCode, 0);
    EXPECT_EQ(r.outcome, RECORD_FAIL);
    EXPECT_EQ(TestOutcomes(r), "0:fail 1:pass 2:pass 4:pass 8:pass 16:pass 32:fail ");
    // The 0x00 test's JSON has a null expected and no read; both come back as -1.
    EXPECT_EQ(r.tests[0].expected, -1);
    EXPECT_EQ(r.tests[0].read, -1);
    // Index 6 is address 32, the last of the seven.
    EXPECT_EQ(r.tests[6].expected, 236);
    EXPECT_EQ(r.tests[6].read, 12);
    // The 0x00 test's mismatches are read into r.mismatches, in the order they were written.
    ASSERT_EQ(r.mismatches.size(), 2u);
    EXPECT_EQ(r.mismatches[1].written, 65);
    EXPECT_EQ(r.mismatches[1].read, 64);
    // A line without port or record_id leaves both marked as not present.
    EXPECT_FALSE(r.port.present);
    EXPECT_FALSE(r.recordId.present);
}

// One Record read line after line, as a reader does: nothing of a line is
// left in it for the next, whichever fields each had.
TEST(RecordParse, NothingCarriesOverFromTheLineBefore) {
    Record r;
    ASSERT_TRUE(Parse(Line("fail", kFailTests, ",\"port\":\"1-2.3\",\"record_id\":\"u-1\""), &r));
    EXPECT_TRUE(r.port.present);
    EXPECT_EQ(r.port.text, "1-2.3");
    EXPECT_EQ(r.recordId.text, "u-1");
    // Parsing the refused line into the same r must clear the port, record_id, tests and
    // mismatches set by the line before.
    ASSERT_TRUE(Parse(kRefused, &r));
    EXPECT_EQ(r.outcome, RECORD_REFUSED);
    EXPECT_TRUE(r.path.null);
    EXPECT_TRUE(r.serial.null);
    EXPECT_EQ(r.testCount, 0);
    EXPECT_TRUE(r.mismatches.empty());
    EXPECT_FALSE(r.port.present);
    EXPECT_FALSE(r.recordId.present);
    // A port given as null is present and null, unlike a port that is absent.
    ASSERT_TRUE(Parse(Line("pass", kPassTests, ",\"port\":null"), &r));
    EXPECT_TRUE(r.port.present);
    EXPECT_TRUE(r.port.null);
    EXPECT_EQ(TestOutcomes(r), "0:pass 1:pass 2:pass 4:pass 8:pass 16:pass 32:pass ");
}

// kvt7batch writes a byte that is not UTF-8 as \u00XX (the byte read as
// Latin-1) and control characters as \u00XX: they come back as those code
// points in UTF-8.
TEST(RecordParse, EscapedTextsComeBackAsTheirCodePoints) {
    Record r;
    // serial holds Latin-1 escapes, a control character, an escaped quote and an escaped
    // backslash. host mixes raw UTF-8 with an escaped NUL.
    ASSERT_TRUE(Parse(With(With(kRefused, "\"serial\":null", "\"serial\":\"A\\u00e9\\u00ff\\u0001\\\"\\\\\""),
                           "\"host\":\"bench-3\"", "\"host\":\"banc \xc3\xa9\\u0000x\""),
                      &r));
    EXPECT_EQ(r.serial.text, "A\xc3\xa9\xc3\xbf\x01\"\\");
    // The length 9 counts "banc " (5), the two bytes of é, the NUL and x. It is needed because a
    // C-string literal would stop at the NUL.
    EXPECT_EQ(r.host, std::string("banc \xc3\xa9\0x", 9));
}

TEST(RecordTime, TextsAndMilliseconds) {
    struct Case {
        const char *text;
        bool valid;
        long long ms;
    };
    // Fraction handling: ".5" counts as 500 ms, and digits past the third are dropped (123456
    // gives 123). A dot needs at least one digit after it. Z is required and nothing may follow
    // it. 1969-12-31T23:59:59.999Z gives -1, so instants before the epoch are negative. 2100-02-29
    // is refused while 2000-03-01 is accepted, following the century leap rule.
    const Case kCases[] = {
        {"1970-01-01T00:00:00.000Z", true, 0},
        {"2026-12-13T10:00:00.123Z", true, 1797156000123LL},
        {"2024-02-29T23:59:59.999Z", true, 1709251199999LL},
        {"2000-03-01T00:00:00Z", true, 951868800000LL},
        {"2026-12-13T10:00:00.5Z", true, 1797156000500LL},
        {"2026-12-13T10:00:00.123456Z", true, 1797156000123LL},
        {"1969-12-31T23:59:59.999Z", true, -1},
        {"2023-02-29T00:00:00.000Z", false, 0},
        {"2100-02-29T00:00:00.000Z", false, 0},
        {"2026-13-01T00:00:00.000Z", false, 0},
        {"2026-12-13T24:00:00.000Z", false, 0},
        {"2026-12-13T10:00:00.Z", false, 0},
        {"2026-12-13T10:00:00.123", false, 0},
        {"2026-12-13 10:00:00.123Z", false, 0},
        {"2026-12-13T10:00:00.123Zx", false, 0},
        {"", false, 0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        // ms is compared only for valid texts; nothing is required of it after a refusal.
        long long ms = 0;
        EXPECT_EQ(RecordTimeParse(c.text, strlen(c.text), &ms), c.valid);
        if (c.valid) {
            EXPECT_EQ(ms, c.ms);
        }
    }
}

// Every day of four centuries, around the leap days and the epoch, goes to
// text and back.
TEST(RecordTime, FormatAndParseAgree) {
    char text[RECORD_TIME_SIZE];
    // 36524 * 2 = 73048 days, about two centuries on each side of the epoch. The step of 7 keeps
    // the loop short while still crossing every leap day.
    for (long long day = -36524 * 2; day <= 36524 * 2; day += 7) {
        // Varies the time of day with the day. For a day d ≥ 0 it adds d seconds plus 321 ms,
        // which stays under a day since d ≤ 73048. For a negative d, % keeps the sign, so the
        // instant falls back into the evening of the day before.
        long long ms = day * 86400000 + (day % 86400) * 1000 + 321;
        RecordTimeFormat(ms, text);
        long long back = 0;
        ASSERT_TRUE(RecordTimeParse(text, strlen(text), &back)) << text;
        ASSERT_EQ(back, ms) << text;
    }
    RecordTimeFormat(1797156000123LL, text);
    EXPECT_STREQ(text, "2026-12-13T10:00:00.123Z");
}

// The lines of a file, as a report reads them (the last torn) or as a
// watcher of a growing file does (the last kept for later).
struct LinesCase {
    const char *what;
    std::string bytes;
    // Given to RecordLinesNext. When true, an unterminated final line is handed out as torn; when
    // false, it is held back.
    bool lastIsTorn;
    std::string lines;  // "offset:number:kind:length " each
};

// Collects "offset:number:kind:length " for each line until RecordLinesNext stops returning lines.
// It must stop at END rather than at an error status.
std::string ReadAll(bool lastIsTorn, RecordLines *lines) {
    std::string seen;
    RecordLine line;
    RecordLinesStatus status;
    while ((status = RecordLinesNext(lines, lastIsTorn, &line)) == RECORD_LINES_LINE) {
        // line.kind is used as an index, so these names must stay in the order of the kind values.
        static const char *const kKinds[] = {"whole", "torn", "long"};
        seen += std::to_string(line.offset) + ":" + std::to_string(line.number) + ":" + kKinds[line.kind] + ":" +
                std::to_string(line.length) + " ";
        // A whole line's bytes exclude its newline. The CR LF case, length 2 for "ab\r\n", shows
        // the CR is dropped as well.
        if (line.kind == RECORD_LINE_WHOLE) {
            EXPECT_EQ(memchr(line.bytes, '\n', line.length), nullptr);
        }
    }
    EXPECT_EQ(status, RECORD_LINES_END);
    return seen;
}

// A temporary file holding bytes, rewound so reading starts at offset 0. tmpfile removes it at
// fclose.
FILE *FileOf(const std::string &bytes) {
    FILE *file = tmpfile();
    EXPECT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    rewind(file);
    return file;
}

TEST(RecordLines, OffsetsNumbersAndTheLastLine) {
    // Ten bytes over RECORD_LINE_MAX. Such a line comes back as long, with its length capped at
    // RECORD_LINE_MAX.
    std::string big(RECORD_LINE_MAX + 10, 'x');
    // After a long line, the next line's offset is big.size() + 1, just past its newline, so the
    // rest of the long line is skipped. A line of exactly RECORD_LINE_MAX bytes is still whole.
    const LinesCase kCases[] = {
        {"empty", "", true, ""},
        {"two whole lines", "ab\ncde\n", true, "0:1:whole:2 3:2:whole:3 "},
        {"a torn last line", "ab\ncd", true, "0:1:whole:2 3:2:torn:2 "},
        {"a torn last line, kept while the file grows", "ab\ncd", false, "0:1:whole:2 "},
        {"CR LF", "ab\r\n\r\ncd\n", true, "0:1:whole:2 4:2:whole:0 6:3:whole:2 "},
        {"blank lines", "\n\n", true, "0:1:whole:0 1:2:whole:0 "},
        {"too long, then a record", big + "\nok\n", true,
         "0:1:long:" + std::to_string(RECORD_LINE_MAX) + " " + std::to_string(big.size() + 1) + ":2:whole:2 "},
        {"too long and torn", "a\n" + big, true, "0:1:whole:1 2:2:long:" + std::to_string(RECORD_LINE_MAX) + " "},
        {"a line of the longest length", std::string(RECORD_LINE_MAX, 'y') + "\n", true,
         "0:1:whole:" + std::to_string(RECORD_LINE_MAX) + " "},
    };
    for (const LinesCase &c : kCases) {
        SCOPED_TRACE(c.what);
        FILE *file = FileOf(c.bytes);
        RecordLines lines;
        // The reader starts at offset 0 with line count 0, so the first line is numbered 1.
        ASSERT_TRUE(RecordLinesStart(&lines, file, 0, 0));
        EXPECT_EQ(ReadAll(c.lastIsTorn, &lines), c.lines);
        RecordLinesFinish(&lines);
        fclose(file);
    }
}

// A file being appended to: a line without its newline yet waits, then is
// handed whole with its own offset once the rest is written; a reader that
// starts again from the offset reached goes on with the next line.
TEST(RecordLines, AFileThatGrows) {
    char path[] = "/tmp/kvt7-lines-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // Separate writer and reader streams on one file. Append mode plus fflush in append put the
    // bytes in the file before the reader looks.
    FILE *writer = fopen(path, "ab");
    FILE *reader = fopen(path, "rb");
    ASSERT_TRUE(writer != nullptr && reader != nullptr);
    auto append = [&](const char *bytes) {
        fputs(bytes, writer);
        fflush(writer);
        // Once the reader has hit end of file, its EOF flag stays set. Clearing it lets the next
        // read see the bytes just written.
        clearerr(reader);
    };
    RecordLines lines;
    ASSERT_TRUE(RecordLinesStart(&lines, reader, 0, 0));
    append("ab\ncd");
    // "cd" has no newline and lastIsTorn is false, so only "ab" comes back. The offset stops at 3,
    // where the waiting text begins.
    EXPECT_EQ(ReadAll(false, &lines), "0:1:whole:2 ");
    EXPECT_EQ(lines.offset, 3);
    append("ef\ngh");
    // The waiting "cd" joined with "ef" is handed out as one line at its first offset, 3, with
    // length 4.
    EXPECT_EQ(ReadAll(false, &lines), "3:2:whole:4 ");
    append("\n");
    EXPECT_EQ(ReadAll(false, &lines), "8:3:whole:2 ");
    append("ij\n");
    // 11 is 3 + 5 + 3 bytes for the three lines read. "ij\n" is still unread, and a restart
    // numbers it one past number.
    long long offset = lines.offset, number = lines.number;
    RecordLinesFinish(&lines);
    fclose(reader);

    reader = fopen(path, "rb");
    // The stream is placed at offset, and RecordLinesStart is given the same offset so that
    // reported offsets carry on from there.
    ASSERT_EQ(fseek(reader, (long)offset, SEEK_SET), 0);
    ASSERT_TRUE(RecordLinesStart(&lines, reader, offset, number));
    // lastIsTorn is now true, since nothing more will be written.
    EXPECT_EQ(ReadAll(true, &lines), "11:4:whole:2 ");
    RecordLinesFinish(&lines);
    fclose(reader);
    fclose(writer);
    unlink(path);
}

}  // namespace
