// SPDX-License-Identifier: MIT
// The record is read as RapidJSON's events (SAX), straight into the Record:
// no tree is built, so a line costs one pass and no allocation once the
// Record's strings have grown. Where a record of any kvt7batch version has
// a field, its type is checked here; a field no version wrote is passed
// over, so that a later one may add more.
#include "record.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "record_json.h"
#include "record_time.h"

const int kRecordTestAddresses[RECORD_TEST_COUNT] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20};

// A name the record uses (none longer than 16 bytes), with its length and
// its bytes as two words, which a key is compared with at once: a parse
// meets some seventy keys a record.
struct RecordName {
    const char *text;
    size_t length;
    uint64_t head, tail;          // its bytes, zero past its end
    uint64_t headMask, tailMask;  // the bytes of each word that are its
};
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the names' words are laid out little-endian"
#endif
constexpr uint64_t NameWord(const char *text, size_t length, size_t from) {
    uint64_t word = 0;
    for (size_t i = from; i < length && i < from + 8; i++) word |= (uint64_t)(unsigned char)text[i] << 8 * (i - from);
    return word;
}
constexpr uint64_t NameMask(size_t length, size_t from) {
    return length >= from + 8 ? ~0ull : length <= from ? 0 : (1ull << 8 * (length - from)) - 1;
}
#define RECORD_NAME(text)                                                                                        \
    {text, sizeof text - 1, NameWord(text, sizeof text - 1, 0), NameWord(text, sizeof text - 1, 8),               \
     NameMask(sizeof text - 1, 0), NameMask(sizeof text - 1, 8)}

static const RecordName kOutcomeNames[] = {RECORD_NAME("pass"), RECORD_NAME("fail"), RECORD_NAME("refused"),
                                           RECORD_NAME("no-answer"), RECORD_NAME("interrupted")};
static const RecordName kTestOutcomeNames[] = {RECORD_NAME("pass"), RECORD_NAME("fail"), RECORD_NAME("no-answer"),
                                               RECORD_NAME("not-run")};

const char *RecordOutcomeName(RecordOutcome outcome) { return kOutcomeNames[outcome].text; }
const char *RecordTestOutcomeName(RecordTestOutcome outcome) { return kTestOutcomeNames[outcome].text; }

// The fields of each object, in the order kvt7batch writes them. The
// record's first thirteen are in every version's records.
enum RecordField {
    F_TOOL, F_VERSION, F_HOST, F_STARTED, F_FINISHED, F_DURATION, F_PATH, F_HARDWARE_ID, F_SERIAL,
    F_IDENTIFICATION, F_RESULT_CODE, F_OUTCOME, F_TESTS, F_PORT, F_RECORD_ID, F_OTHER
};
static const RecordName kRecordFields[] = {
    RECORD_NAME("tool"),        RECORD_NAME("version"), RECORD_NAME("host"),   RECORD_NAME("started"),
    RECORD_NAME("finished"),    RECORD_NAME("duration_ms"), RECORD_NAME("path"), RECORD_NAME("hardware_id"),
    RECORD_NAME("serial"),      RECORD_NAME("identification"), RECORD_NAME("result_code"), RECORD_NAME("outcome"),
    RECORD_NAME("tests"),       RECORD_NAME("port"),    RECORD_NAME("record_id")};
enum { RECORD_REQUIRED_FIELDS = F_TESTS + 1 };

enum TestField { T_ADDRESS, T_EXPECTED, T_READ, T_OUTCOME, T_MISMATCHES, T_OTHER };
static const RecordName kTestFields[] = {RECORD_NAME("address"), RECORD_NAME("expected"), RECORD_NAME("read"),
                                         RECORD_NAME("outcome"), RECORD_NAME("mismatches")};

enum MismatchField { M_WRITTEN, M_READ, M_OTHER };
static const RecordName kMismatchFields[] = {RECORD_NAME("written"), RECORD_NAME("read")};

enum Place { AT_TOP, IN_RECORD, IN_TESTS, IN_TEST, IN_MISMATCHES, IN_MISMATCH, AFTER_RECORD };
enum Kind { K_NULL, K_BOOL, K_INTEGER, K_NUMBER, K_STRING, K_OBJECT, K_ARRAY };

// Where the parse is; the key last read names the value that comes next.
struct RecordParser {
    Record *record;
    RecordReason *reason;
    Place place;
    int depth;      // of the objects and arrays open
    int skipDepth;  // inside a value of a field passed over
    int field;      // -1 before an object's first key
    // A bit per field read, for the record, the test and the mismatch being read.
    unsigned recordSeen, testSeen, mismatchSeen;
    bool failed;
};

static bool Fail(RecordParser *p, const char *format, const char *what) {
    snprintf(p->reason->text, sizeof p->reason->text, format, what);
    p->failed = true;
    return false;
}

// A field's name as a reason gives it: "tests[2].read".
static bool FailField(RecordParser *p, const char *format) {
    char name[64];
    int test = p->record->testCount;
    int mismatch = (int)p->record->mismatches.size() - 1;
    switch (p->place) {
    case IN_TEST: snprintf(name, sizeof name, "tests[%d].%s", test, kTestFields[p->field].text); break;
    case IN_MISMATCH:
        snprintf(name, sizeof name, "tests[%d].mismatches[%d].%s", test, mismatch, kMismatchFields[p->field].text);
        break;
    case IN_TESTS: snprintf(name, sizeof name, "tests[%d]", test); break;
    case IN_MISMATCHES: snprintf(name, sizeof name, "tests[%d].mismatches[%d]", test, mismatch + 1); break;
    default: snprintf(name, sizeof name, "%s", kRecordFields[p->field].text); break;
    }
    return Fail(p, format, name);
}

// An unexpected text, quoted in a reason: printable ASCII, cut short.
static bool FailText(RecordParser *p, const char *format, const char *text, size_t length) {
    char shown[40];
    size_t n = 0;
    shown[n++] = '"';
    for (size_t i = 0; i < length && n < sizeof shown - 5; i++)
        shown[n++] = text[i] >= 0x20 && text[i] < 0x7f ? text[i] : '?';
    if (length > sizeof shown - 6) shown[n++] = '.', shown[n++] = '.';
    shown[n++] = '"';
    shown[n] = '\0';
    return Fail(p, format, shown);
}

// text is in the parser's copy of the line, which has 16 bytes more than
// the line: two words can be read from any text in it.
static inline bool Is(const RecordName &name, const char *text, size_t length) {
    if (name.length != length) return false;
    uint64_t head, tail;
    memcpy(&head, text, 8);
    memcpy(&tail, text + 8, 8);
    return (head & name.headMask) == name.head && (tail & name.tailMask) == name.tail;
}

// The name's index, or count. kvt7batch writes the fields in one order:
// the one after the field before, likely, is tried first.
static int Lookup(const RecordName *names, int count, int likely, const char *text, size_t length) {
    if (likely < count && Is(names[likely], text, length)) return likely;
    for (int i = 0; i < count; i++) {
        if (Is(names[i], text, length)) return i;
    }
    return count;
}

struct RecordValue {
    Kind kind;
    long long number;  // K_INTEGER
    const char *text;  // K_STRING
    size_t length;
};

static bool SetString(RecordParser *p, const RecordValue &v, std::string *out) {
    if (v.kind != K_STRING) return FailField(p, "mistyped field %s");
    out->assign(v.text, v.length);
    return true;
}

static bool SetNullable(RecordParser *p, const RecordValue &v, RecordText *out) {
    if (v.kind != K_STRING && v.kind != K_NULL) return FailField(p, "mistyped field %s");
    out->present = true;
    out->null = v.kind == K_NULL;
    out->text.assign(v.kind == K_STRING ? v.text : "", v.kind == K_STRING ? v.length : 0);
    return true;
}

static bool SetTime(RecordParser *p, const RecordValue &v, std::string *text, long long *ms) {
    if (v.kind != K_STRING || !RecordTimeParse(v.text, v.length, ms)) return FailField(p, "mistyped field %s");
    text->assign(v.text, v.length);
    return true;
}

static bool SetInteger(RecordParser *p, const RecordValue &v, long long *out) {
    if (v.kind != K_INTEGER) return FailField(p, "mistyped field %s");
    *out = v.number;
    return true;
}

// A card's byte: 0 to 255, or -1 for null where null may stand.
static bool SetByte(RecordParser *p, const RecordValue &v, bool nullable, int *out) {
    if (nullable && v.kind == K_NULL) {
        *out = -1;
        return true;
    }
    if (v.kind != K_INTEGER || v.number < 0 || v.number > 255) return FailField(p, "mistyped field %s");
    *out = (int)v.number;
    return true;
}

static bool RecordFieldValue(RecordParser *p, const RecordValue &v) {
    Record *r = p->record;
    switch (p->field) {
    case F_TOOL: return SetString(p, v, &r->tool);
    case F_VERSION: return SetString(p, v, &r->version);
    case F_HOST: return SetString(p, v, &r->host);
    case F_STARTED: return SetTime(p, v, &r->started, &r->startedMs);
    case F_FINISHED: return SetTime(p, v, &r->finished, &r->finishedMs);
    case F_DURATION: return SetInteger(p, v, &r->durationMs);
    case F_PATH: return SetNullable(p, v, &r->path);
    case F_HARDWARE_ID: return SetNullable(p, v, &r->hardwareId);
    case F_SERIAL: return SetNullable(p, v, &r->serial);
    case F_IDENTIFICATION: return SetNullable(p, v, &r->identification);
    case F_RESULT_CODE: return SetInteger(p, v, &r->resultCode);
    case F_PORT: return SetNullable(p, v, &r->port);
    case F_RECORD_ID: return SetNullable(p, v, &r->recordId);
    case F_OUTCOME: {
        if (v.kind != K_STRING) return FailField(p, "mistyped field %s");
        int outcome = Lookup(kOutcomeNames, RECORD_OUTCOME_COUNT, RECORD_PASS, v.text, v.length);
        if (outcome == RECORD_OUTCOME_COUNT) return FailText(p, "unknown outcome %s", v.text, v.length);
        r->outcome = (RecordOutcome)outcome;
        return true;
    }
    case F_TESTS:
        if (v.kind != K_ARRAY) return FailField(p, "mistyped field %s");
        r->testCount = 0;
        r->mismatches.clear();
        p->place = IN_TESTS;
        return true;
    }
    return true;
}

static bool TestFieldValue(RecordParser *p, const RecordValue &v) {
    RecordTest *test = &p->record->tests[p->record->testCount];
    switch (p->field) {
    case T_ADDRESS:
        // The seven addresses are 0 and the powers of two up to 0x20.
        if (v.kind != K_INTEGER || v.number < 0 || v.number > 0x20 || (v.number & (v.number - 1)) != 0)
            return FailField(p, "mistyped field %s");
        test->address = (int)v.number;
        return true;
    case T_EXPECTED: return SetByte(p, v, true, &test->expected);
    case T_READ: return SetByte(p, v, true, &test->read);
    case T_OUTCOME: {
        if (v.kind != K_STRING) return FailField(p, "mistyped field %s");
        int outcome = Lookup(kTestOutcomeNames, 4, RECORD_TEST_PASS, v.text, v.length);
        if (outcome == 4) return FailText(p, "unknown test outcome %s", v.text, v.length);
        test->outcome = (RecordTestOutcome)outcome;
        return true;
    }
    case T_MISMATCHES:
        if (v.kind != K_ARRAY) return FailField(p, "mistyped field %s");
        p->record->mismatches.clear();
        p->place = IN_MISMATCHES;
        return true;
    }
    return true;
}

static bool MismatchFieldValue(RecordParser *p, const RecordValue &v) {
    RecordMismatch *mismatch = &p->record->mismatches.back();
    switch (p->field) {
    case M_WRITTEN: return SetByte(p, v, false, &mismatch->written);
    case M_READ: return SetByte(p, v, false, &mismatch->read);
    }
    return true;
}

static bool OnValue(RecordParser *p, const RecordValue &v) {
    bool compound = v.kind == K_OBJECT || v.kind == K_ARRAY;
    if (p->skipDepth > 0) {
        p->skipDepth += compound;
        return true;
    }
    Record *r = p->record;
    switch (p->place) {
    case AT_TOP:
        if (v.kind != K_OBJECT) return Fail(p, "%s", "not a JSON object");
        p->place = IN_RECORD;
        p->recordSeen = 0;
        p->field = -1;
        return true;
    case IN_TESTS:
        if (v.kind != K_OBJECT) return FailField(p, "mistyped field %s");
        if (r->testCount == RECORD_TEST_COUNT) return Fail(p, "%s", "more than seven tests");
        r->tests[r->testCount] = RecordTest{-1, -1, -1, RECORD_TEST_NOT_RUN};
        p->place = IN_TEST;
        p->testSeen = 0;
        p->field = -1;
        return true;
    case IN_MISMATCHES:
        if (v.kind != K_OBJECT) return FailField(p, "mistyped field %s");
        if (r->mismatches.size() == 256) return Fail(p, "%s", "more than 256 mismatches");
        r->mismatches.push_back(RecordMismatch{-1, -1});
        p->place = IN_MISMATCH;
        p->mismatchSeen = 0;
        p->field = -1;
        return true;
    default: break;
    }
    // A value of a field passed over is skipped whole.
    int other = p->place == IN_RECORD ? (int)F_OTHER : p->place == IN_TEST ? (int)T_OTHER : (int)M_OTHER;
    if (p->field == other) {
        p->skipDepth = compound;
        return true;
    }
    unsigned *seen = p->place == IN_RECORD ? &p->recordSeen : p->place == IN_TEST ? &p->testSeen : &p->mismatchSeen;
    *seen |= 1u << p->field;
    if (p->place == IN_RECORD) return RecordFieldValue(p, v);
    if (p->place == IN_TEST) return TestFieldValue(p, v);
    return MismatchFieldValue(p, v);
}

static bool OnKey(RecordParser *p, const char *text, size_t length) {
    if (p->skipDepth > 0) return true;
    int likely = p->field + 1;
    if (p->place == IN_MISMATCH) {
        p->field = Is(kMismatchFields[likely % M_OTHER], text, length) ? likely % M_OTHER
                                                                       : Lookup(kMismatchFields, M_OTHER, 0, text, length);
    } else if (p->place == IN_TEST) {
        p->field = Lookup(kTestFields, T_OTHER, likely, text, length);
    } else if (p->place == IN_RECORD) {
        p->field = Lookup(kRecordFields, F_OTHER, likely, text, length);
    }
    return true;
}

static bool Missing(RecordParser *p, int field) {
    p->field = field;
    return FailField(p, "missing field %s");
}

// The seven tests, each once, or none.
static bool EndTests(RecordParser *p) {
    Record *r = p->record;
    unsigned tests = 0;
    for (int i = 0; i < r->testCount; i++) {
        for (int test = 0; test < RECORD_TEST_COUNT; test++) tests |= (r->tests[i].address == kRecordTestAddresses[test]) << test;
    }
    if (r->testCount != 0 && (r->testCount != RECORD_TEST_COUNT || tests != 0x7fu))
        return Fail(p, "%s", "tests not the seven, each once");
    p->place = IN_RECORD;
    return true;
}

static bool EndTest(RecordParser *p) {
    const RecordTest &test = p->record->tests[p->record->testCount];
    unsigned seen = p->testSeen;
    if (!(seen & 1u << T_ADDRESS)) return Missing(p, T_ADDRESS);
    if (!(seen & 1u << T_EXPECTED)) return Missing(p, T_EXPECTED);
    bool writeRead = test.address == 0;
    if (!writeRead && !(seen & 1u << T_READ)) return Missing(p, T_READ);
    if (!(seen & 1u << T_OUTCOME)) return Missing(p, T_OUTCOME);
    if (writeRead && !(seen & 1u << T_MISMATCHES)) return Missing(p, T_MISMATCHES);
    if (!writeRead && (seen & 1u << T_MISMATCHES)) {
        p->field = T_MISMATCHES;
        return FailField(p, "unexpected field %s");
    }
    p->record->testCount++;
    p->place = IN_TESTS;
    return true;
}

static bool OnEnd(RecordParser *p) {
    if (p->skipDepth > 0) {
        p->skipDepth--;
        return true;
    }
    switch (p->place) {
    case IN_TESTS: return EndTests(p);
    case IN_TEST: return EndTest(p);
    case IN_MISMATCHES: p->place = IN_TEST; return true;
    case IN_MISMATCH:
        if (!(p->mismatchSeen & 1u << M_WRITTEN)) return Missing(p, M_WRITTEN);
        if (!(p->mismatchSeen & 1u << M_READ)) return Missing(p, M_READ);
        p->place = IN_MISMATCHES;
        return true;
    default: p->place = AFTER_RECORD; return true;
    }
}

enum { RECORD_DEPTH_MAX = 64 };

// The 0x00 test's written/read pairs, 255 of them for a card that reads
// 00 everywhere, are most of a failed card's line: a pair's events, as
// kvt7batch writes them, are taken here at once; anything else about them
// goes the general way, which checks and names it.
static bool InPair(const RecordParser *p) { return p->place == IN_MISMATCH && p->skipDepth == 0; }

static bool PairByte(RecordParser *p, unsigned value) {
    if (!InPair(p) || p->field < 0 || p->field == M_OTHER || value > 255) return false;
    RecordMismatch &pair = p->record->mismatches.back();
    (p->field == M_WRITTEN ? pair.written : pair.read) = (int)value;
    p->mismatchSeen |= 1u << p->field;
    return true;
}

static bool PairStart(RecordParser *p) {
    if (p->place != IN_MISMATCHES || p->skipDepth > 0 || p->record->mismatches.size() == 256 ||
        p->depth == RECORD_DEPTH_MAX)
        return false;
    p->depth++;
    p->record->mismatches.push_back(RecordMismatch{-1, -1});
    p->place = IN_MISMATCH;
    p->mismatchSeen = 0;
    p->field = -1;
    return true;
}

static bool PairEnd(RecordParser *p) {
    if (!InPair(p) || p->mismatchSeen != 3u) return false;
    p->depth--;
    p->place = IN_MISMATCHES;
    return true;
}

// RapidJSON's SAX interface, passed on to the functions above.
struct RecordEvents : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RecordEvents> {
    RecordParser *p;
    bool Value(Kind kind, long long number = 0) { return OnValue(p, RecordValue{kind, number, nullptr, 0}); }
    bool Null() { return Value(K_NULL); }
    bool Bool(bool) { return Value(K_BOOL); }
    bool Int(int i) { return (i >= 0 && PairByte(p, (unsigned)i)) || Value(K_INTEGER, i); }
    bool Uint(unsigned u) { return PairByte(p, u) || Value(K_INTEGER, u); }
    bool Int64(int64_t i) { return Value(K_INTEGER, i); }
    bool Uint64(uint64_t u) { return Value(u <= (uint64_t)INT64_MAX ? K_INTEGER : K_NUMBER, (long long)u); }
    bool Double(double) { return Value(K_NUMBER); }
    bool String(const char *text, rapidjson::SizeType length, bool) {
        return OnValue(p, RecordValue{K_STRING, 0, text, length});
    }
    bool Key(const char *text, rapidjson::SizeType length, bool) { return OnKey(p, text, length); }
    bool StartObject() { return PairStart(p) || (Open() && Value(K_OBJECT)); }
    bool EndObject(rapidjson::SizeType) { return PairEnd(p) || Close(); }
    bool StartArray() { return Open() && Value(K_ARRAY); }
    bool EndArray(rapidjson::SizeType) { return Close(); }
    // The parser recurses once per level: a line of a million '[' must
    // stop long before the stack does. A record nests four deep.
    bool Open() { return ++p->depth <= RECORD_DEPTH_MAX || Fail(p, "%s", "nested too deep"); }
    bool Close() {
        p->depth--;
        return OnEnd(p);
    }
};

// Whether every byte is ASCII, as kvt7batch writes but for a card's or a
// host's odd texts: only other lines need their UTF-8 checked.
static bool Ascii(const char *bytes, size_t length) {
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        memcpy(&word, bytes + i, 8);
        high |= word;
    }
    for (; i < length; i++) high |= (unsigned char)bytes[i];
    return (high & 0x8080808080808080ull) == 0;
}

bool RecordParse(const char *bytes, size_t length, Record *record, RecordReason *reason) {
    for (RecordText *added : {&record->port, &record->recordId}) {
        added->present = false;
        added->null = true;
        added->text.clear();
    }
    record->testCount = 0;
    record->mismatches.clear();
    RecordParser parser = {record, reason, AT_TOP, 0, 0, F_OTHER, 0, 0, 0, false};
    RecordEvents events;
    events.p = &parser;
    // The parser's stack, for nesting, in a buffer of its own for any
    // record kvt7batch writes; only odd lines reach the heap.
    char stackBuffer[1024];
    rapidjson::MemoryPoolAllocator<> stackPool(stackBuffer, sizeof stackBuffer);
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<>> reader(
        &stackPool, 256);
    // Parsed in place, in a copy ended by a NUL: strings are undone where
    // they stand, and the scans go sixteen bytes at a time.
    record->line.assign(bytes, length);
    record->line.append(16, '\0');  // room for the names' words to be read (Is)
    rapidjson::InsituStringStream stream(&record->line[0]);
    // Only a line with other bytes than ASCII needs its UTF-8 checked.
    const unsigned kInPlace = rapidjson::kParseInsituFlag;
    rapidjson::ParseResult result =
        Ascii(bytes, length) ? reader.Parse<kInPlace>(stream, events)
                             : reader.Parse<kInPlace | rapidjson::kParseValidateEncodingFlag>(stream, events);
    if (parser.failed) return false;
    // The parser's text ends at the first NUL, which JSON never holds
    // unescaped: a line with one ended before its end.
    if (result.IsError() || stream.Tell() != length) return Fail(&parser, "%s", "not JSON");
    for (int field = 0; field < RECORD_REQUIRED_FIELDS; field++) {
        if (!(parser.recordSeen & 1u << field)) return Missing(&parser, field);
    }
    return true;
}
