// SPDX-License-Identifier: MIT
// Any line a record file may hold, torn, foreign or hostile, read by the
// records' room: it is a record whose fields keep their promises, or it is
// refused with a short printable reason; and a Record used for a line
// before holds nothing of it after the next.
//
// Input: one line's bytes.
#include <string.h>

#include <string>

#include "check.h"
#include "record.h"
#include "record_time.h"

static std::string Text(const RecordText &t) {
    return (t.present ? "p" : "-") + std::string(t.null ? "n" : "s") + t.text + '\x1f';
}

// Every field, so that two parses can be compared whole.
static std::string Fields(const Record &r) {
    std::string all = r.tool + '\x1f' + r.version + '\x1f' + r.host + '\x1f' + r.started + '\x1f' + r.finished + '\x1f' +
                      std::to_string(r.startedMs) + ' ' + std::to_string(r.finishedMs) + ' ' +
                      std::to_string(r.durationMs) + ' ' + std::to_string(r.resultCode) + ' ' +
                      std::to_string(r.outcome) + Text(r.path) + Text(r.hardwareId) + Text(r.serial) +
                      Text(r.identification) + Text(r.port) + Text(r.recordId);
    for (int i = 0; i < r.testCount; i++) {
        const RecordTest &t = r.tests[i];
        all += std::to_string(t.address) + ',' + std::to_string(t.expected) + ',' + std::to_string(t.read) + ',' +
               std::to_string(t.outcome) + ';';
    }
    for (const RecordMismatch &m : r.mismatches) all += std::to_string(m.written) + '/' + std::to_string(m.read) + ';';
    return all;
}

static void CheckRecord(const Record &r) {
    FUZZ_CHECK(r.outcome >= RECORD_PASS && r.outcome < RECORD_OUTCOME_COUNT);
    FUZZ_CHECK(r.testCount == 0 || r.testCount == RECORD_TEST_COUNT);
    unsigned seen = 0;
    for (int i = 0; i < r.testCount; i++) {
        const RecordTest &t = r.tests[i];
        int test = 0;
        while (test < RECORD_TEST_COUNT && kRecordTestAddresses[test] != t.address) test++;
        FUZZ_CHECK(test < RECORD_TEST_COUNT && !(seen & 1u << test));
        seen |= 1u << test;
        FUZZ_CHECK(t.expected >= -1 && t.expected <= 255 && t.read >= -1 && t.read <= 255);
        FUZZ_CHECK(t.outcome >= RECORD_TEST_PASS && t.outcome <= RECORD_TEST_NOT_RUN);
    }
    FUZZ_CHECK(r.mismatches.size() <= 256);
    for (const RecordMismatch &m : r.mismatches) FUZZ_CHECK(m.written >= 0 && m.written <= 255 && m.read >= 0 && m.read <= 255);
    FUZZ_CHECK(r.testCount > 0 || r.mismatches.empty());
    // The instant as milliseconds is the text's: written back and read
    // again, it is the same.
    char text[RECORD_TIME_SIZE];
    long long back = 0;
    RecordTimeFormat(r.startedMs, text);
    FUZZ_CHECK(RecordTimeParse(text, strlen(text), &back) && back == r.startedMs);
    FUZZ_CHECK(RecordTimeParse(r.finished.data(), r.finished.size(), &back) && back == r.finishedMs);
}

static const char kFull[] =
    "{\"tool\":\"kvt7batch\",\"version\":\"9\",\"host\":\"h\",\"started\":\"2026-12-13T10:00:00.123Z\","
    "\"finished\":\"2026-12-13T10:00:00.935Z\",\"duration_ms\":812,\"path\":\"p\",\"hardware_id\":\"x\",\"serial\":\"s\","
    "\"identification\":\"i\",\"result_code\":0,\"outcome\":\"fail\",\"tests\":[{\"address\":0,\"expected\":null,"
    "\"outcome\":\"fail\",\"mismatches\":[{\"written\":1,\"read\":0}]},{\"address\":1,\"expected\":0,\"read\":0,"
    "\"outcome\":\"pass\"},{\"address\":2,\"expected\":255,\"read\":255,\"outcome\":\"pass\"},{\"address\":4,"
    "\"expected\":85,\"read\":85,\"outcome\":\"pass\"},{\"address\":8,\"expected\":170,\"read\":170,\"outcome\":\"pass\"},"
    "{\"address\":16,\"expected\":51,\"read\":51,\"outcome\":\"pass\"},{\"address\":32,\"expected\":236,\"read\":1,"
    "\"outcome\":\"fail\"}],\"port\":\"1-2\",\"record_id\":\"u\"}";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *bytes = (const char *)data;
    Record fresh;
    RecordReason reason = {};
    bool parsed = RecordParse(bytes, size, &fresh, &reason);
    if (!parsed) {
        size_t length = strnlen(reason.text, sizeof reason.text);
        FUZZ_CHECK(length > 0 && length < sizeof reason.text);
        for (size_t i = 0; i < length; i++) FUZZ_CHECK(reason.text[i] >= 0x20 && reason.text[i] < 0x7f);
    } else {
        CheckRecord(fresh);
    }
    Record used;
    FUZZ_CHECK(RecordParse(kFull, sizeof kFull - 1, &used, &reason));
    FUZZ_CHECK(RecordParse(bytes, size, &used, &reason) == parsed);
    if (parsed) FUZZ_CHECK(Fields(used) == Fields(fresh));
    return 0;
}
