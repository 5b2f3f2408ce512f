// SPDX-License-Identifier: MIT
// kvt7batch's runs over the simulated card, each record read back by a real
// JSON parser (python3's json), its operator lines and statuses; the JSON
// escaping of hostile texts; the command line and its errors.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "batch_options.h"
#include "batch_run.h"
#include "batch_several.h"
#include "batch_system.h"
#include "card_bus_sim.h"
#include "card_model.h"
#include "clock.h"
#include "json_string.h"
#include "python_json.h"
#include "record.h"
#include "record_id.h"

// The system, as the batch front end sees it, scripted: a fixed clock and
// host, a serial for the simulated card, records kept in memory, and a
// signal that arrives at the Nth question after the run began.
namespace {
// Every record line the run hands to BatchWriteRecord is appended here. TestCard and the
// several-card test clear it before each run.
std::string gRecords;
// This counts the BatchInterruption calls left before the signal; -1 means no signal. For example,
// with 300 the 301st call finds 0, sets gSignalGiven to 15 and moves the counter to -1. Every
// later call then returns 15 until a test resets gSignalGiven.
int gAskedBeforeSignal = -1;
// This is the signal number BatchInterruption reports; 0 means none. Tests put it back to 0 after
// use, because nothing else clears it.
int gSignalGiven;
}  // namespace

// A fixed wall clock, so "started" is the same text in every record.
void BatchWallClock(char text[BATCH_TIME_SIZE]) { snprintf(text, BATCH_TIME_SIZE, "2026-12-13T10:00:00.123Z"); }
// The monotonic clock never moves, which is why HealthyCardRecordAsTheBenchReadsIt expects
// duration_ms to be 0.
long long ClockMonotonicUs(void) { return 0; }
void BatchHostName(char *name, size_t size) { snprintf(name, size, "bench-3"); }
// A random source that counts: each run's bytes differ from the last's.
// Off, it gives none.
namespace {
// This counter is an unsigned char, so it wraps after 255 runs.
unsigned char gRandomCount;
bool gRandomOff;
}  // namespace
// Byte i is count*17 + i, cut to 8 bits. The first call gives 17, 18, 19…, the second 34, 35, 36…,
// so consecutive runs get different bytes. With gRandomOff the bytes are still filled, but the 0
// return means the record must carry a null record_id.
int BatchRandomBytes(unsigned char *bytes, size_t count) {
    gRandomCount++;
    for (size_t i = 0; i < count; i++) bytes[i] = (unsigned char)(gRandomCount * 17 + i);
    return !gRandomOff;
}
// The same serial for any path, so every record with a card shows "A1B2C3".
int BatchSerial(const char *, char *serial, size_t size) {
    snprintf(serial, size, "A1B2C3");
    return 1;
}
// Opening the record always succeeds, so no run here meets a refused record file.
int BatchOpenRecord(const char *, char *, size_t) { return 1; }
void BatchWriteRecord(const char *line, size_t length) { gRecords.append(line, length); }
// The live state, when on: each file written, in order.
namespace {
// BatchLiveOn reports this flag. Only BatchLive turns it on, and it turns it off again at the end.
bool gLiveOn;
std::vector<std::pair<std::string, std::string>> gLiveWrites;
}  // namespace
int BatchOpenLive(const char *, char *, size_t) { return 1; }
int BatchLiveOn(void) { return gLiveOn; }
// Each live write keeps its file name and its full text, in call order. The test reads the order
// from the names and the final state from the last text.
void BatchWriteLive(const char *name, const char *text, size_t length) { gLiveWrites.emplace_back(name, std::string(text, length)); }
// This value comes back as "pid" in the live state's final write.
long BatchProcessId(void) { return 4242; }
void BatchCatchSignals(void) {}
int BatchInterruption(void) {
    if (gAskedBeforeSignal == 0) gSignalGiven = 15;
    if (gAskedBeforeSignal >= 0) gAskedBeforeSignal--;
    return gSignalGiven;
}
// This does nothing here, so an interrupted run returns to the test instead of ending the test
// process.
void BatchEndByInterruption(void) {}

// Each card's own process, scripted: the paths whose process cannot start,
// a signal that comes as the first one starts, and the status each child
// ends with, by path; the run's options each child was given.
namespace {
// gStarted holds paths in start order. BatchFinishChild uses its child argument as an index into
// gStarted and gChildOptions, so children are looked up by their position in start order. Paths in
// gNoStart are refused at start.
std::vector<std::string> gStarted, gFinished, gNoStart;
// .at throws for a finished child whose path has no scripted status.
std::map<std::string, int> gChildStatus;
bool gSignalAtFirstStart;
std::vector<const BatchOptions *> gChildOptions;
}  // namespace
// A path listed in gNoStart returns 0 and is not recorded. Otherwise the path and the options
// pointer are recorded and 1 is returned. With gSignalAtFirstStart the signal is set as the child
// starts, and it stays set until the test clears it.
int BatchStartChild(const char *path, const BatchOptions *options) {
    if (std::find(gNoStart.begin(), gNoStart.end(), path) != gNoStart.end()) return 0;
    gStarted.push_back(path);
    gChildOptions.push_back(options);
    if (gSignalAtFirstStart) gSignalGiven = 15;
    return 1;
}
// This checks that the options pointer matches the one given at start, then returns the scripted
// status for that child's path.
int BatchFinishChild(int child, const BatchOptions *options) {
    EXPECT_EQ(options, gChildOptions.at(child)) << "a child is finished with the options it was started with";
    gFinished.push_back(gStarted.at(child));
    return gChildStatus.at(gStarted.at(child));
}

namespace {

struct CardRun {
    int status;
    std::string line;
    std::string record;
};

// The card model, its faults and the simulated bus are reset before each run. Each fault text must
// be accepted. A non-zero openError makes every open fail with that errno. A null path means a
// search of every interface. The 2000 ms time-out is the one named in the "rien en 2000 ms" lines.
CardRun TestCard(const std::vector<const char *> &faults, const char *path, bool cardPresent = true, int openError = 0) {
    CardModelReset();
    for (const char *fault : faults) EXPECT_TRUE(CardModelOption(fault)) << fault;
    CardBusSimReset(cardPresent);
    if (openError != 0) CardBusSimDenyOpen(openError);
    gRecords.clear();
    testing::internal::CaptureStdout();
    CardRun run;
    run.status = BatchTestCard(path, 2000);
    run.line = testing::internal::GetCapturedStdout();
    run.record = gRecords;
    return run;
}

// This lists each test's outcome in order, with r as the single record the Python helper reads
// back.
const char kOutcomes[] = "[t[\"outcome\"] for t in r[\"tests\"]]";

// The tests cover addresses 0, 1, 2, 4, 8, 16 and 32. Only address 0 has a null expected value and
// a mismatches list; the others carry expected and read. The key list is checked in order, so
// adding or moving a field changes this expectation.
TEST(BatchRun, HealthyCardRecordAsTheBenchReadsIt) {
    CardRun run = TestCard({}, nullptr);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.line, "sim:hidraw0 : OK\n");
    EXPECT_EQ(Python(run.record, "len(rs), r[\"tool\"], r[\"version\"], r[\"host\"], r[\"started\"], r[\"duration_ms\"]"),
              "(1, 'kvt7batch', '" KVT7_VERSION "', 'bench-3', '2026-12-13T10:00:00.123Z', 0)");
    EXPECT_EQ(Python(run.record, "r[\"path\"], r[\"hardware_id\"], r[\"serial\"], r[\"identification\"], r[\"result_code\"], r[\"outcome\"]"),
              "('sim:hidraw0', 'HID\\\\VID_04D8&PID_003F&REV_0100', 'A1B2C3', 'Kvt7Lonx3 V1.4', 0, 'pass')");
    EXPECT_EQ(Python(run.record, "r[\"tests\"]"),
              "[{'address': 0, 'expected': None, 'outcome': 'pass', 'mismatches': []}, "
              "{'address': 1, 'expected': 0, 'read': 0, 'outcome': 'pass'}, "
              "{'address': 2, 'expected': 255, 'read': 255, 'outcome': 'pass'}, "
              "{'address': 4, 'expected': 85, 'read': 85, 'outcome': 'pass'}, "
              "{'address': 8, 'expected': 170, 'read': 170, 'outcome': 'pass'}, "
              "{'address': 16, 'expected': 51, 'read': 51, 'outcome': 'pass'}, "
              "{'address': 32, 'expected': 236, 'read': 236, 'outcome': 'pass'}]");
    EXPECT_EQ(Python(run.record, "list(r.keys())"),
              "['tool', 'version', 'host', 'started', 'finished', 'duration_ms', 'path', 'hardware_id', 'serial', "
              "'identification', 'result_code', 'outcome', 'tests', 'port', 'record_id']");
    EXPECT_EQ(Python(run.record, "r[\"port\"]"), "1-1");
}

// Each record names itself with a version 4 UUID from the system's random
// source, a new one each run; without random bytes, null rather than a
// name that another record could share.
TEST(BatchRun, RecordIdIsANewVersionFourUuidEachRun) {
    // This checks the version, the variant, and that printing the parsed UUID gives back exactly
    // the stored text, in canonical form.
    const char kUuid[] = "__import__(\"uuid\").UUID(r[\"record_id\"]).version, "
                         "__import__(\"uuid\").UUID(r[\"record_id\"]).variant, "
                         "str(__import__(\"uuid\").UUID(r[\"record_id\"])) == r[\"record_id\"]";
    // Two runs in a row: the counting random source makes their bytes, and so their record_id
    // values, differ.
    CardRun first = TestCard({}, nullptr), second = TestCard({"--stuck=00"}, nullptr);
    EXPECT_EQ(Python(first.record, kUuid), "(4, 'specified in RFC 4122', True)");
    EXPECT_EQ(Python(second.record, kUuid), "(4, 'specified in RFC 4122', True)");
    EXPECT_NE(Python(first.record, "r[\"record_id\"]"), Python(second.record, "r[\"record_id\"]"));
    // This switch is cleared right after the run so later tests get UUIDs again. The outcome stays
    // "pass", so a missing random source affects only the record's name.
    gRandomOff = true;
    CardRun none = TestCard({}, nullptr);
    gRandomOff = false;
    EXPECT_EQ(Python(none.record, "r[\"record_id\"], r[\"outcome\"]"), "(None, 'pass')");
}

// The version and variant bits are set whatever the random bytes were; the
// others are the bytes, in order.
TEST(RecordId, VersionAndVariantOverTheRandomBytes) {
    struct Case {
        unsigned char fill;
        const char *text;
    } const cases[] = {
        {0x00, "00000000-0000-4000-8000-000000000000"},
        {0xff, "ffffffff-ffff-4fff-bfff-ffffffffffff"},
        {0x5a, "5a5a5a5a-5a5a-4a5a-9a5a-5a5a5a5a5a5a"},
    };
    // Byte 6's high nibble is forced to 4, and byte 8's top two bits to 10. For example, 0x5a
    // becomes 4a and 9a, 0x00 becomes 40 and 80, and 0xff becomes 4f and bf.
    for (const Case &c : cases) {
        unsigned char random[RECORD_ID_RANDOM_BYTES];
        memset(random, c.fill, sizeof random);
        char text[RECORD_ID_SIZE];
        RecordIdText(random, text);
        EXPECT_STREQ(text, c.text);
    }
    unsigned char counting[RECORD_ID_RANDOM_BYTES];
    for (int i = 0; i < RECORD_ID_RANDOM_BYTES; i++) counting[i] = (unsigned char)i;
    char text[RECORD_ID_SIZE];
    // Counting bytes show the order: byte 6 (06) prints as 46, and byte 8 (08) prints as 88.
    RecordIdText(counting, text);
    EXPECT_STREQ(text, "00010203-0405-4607-8809-0a0b0c0d0e0f");
}

// Each way a run ends: the status, the operator's line, and the record's
// outcome, result code, path and tests as python3 reads them. A search of
// every interface that ended at one names it in the line, never in the
// record.
struct Ending {
    const char *name;
    std::vector<const char *> faults;
    const char *path;
    bool cardPresent;
    int status;
    const char *line;
    const char *summary;  // outcome, result_code, path, port
    const char *tests;    // each test's outcome
    // This defaults to 0, so only the endings that give EACCES make every open fail. Their lines
    // show it as "erreur systeme 13".
    int openError = 0;    // the errno each open of the card fails with
};

// Status 0 means pass, 1 wrong values, 2 refused and 3 no answer. When no path is given, a refusal
// or a silence names sim:hidraw0 in the line, while the record's path and port stay None.
const Ending kEndings[] = {
    {"every read 00", {"--stuck=00"}, nullptr, true, 1,
     "sim:hidraw0 : KO ; 0x00 : ecrit 01 lu 00 (et 254 autres) ; 0x02 : lu 00 attendu ff ; 0x04 : lu 00 attendu 55 ; "
     "0x08 : lu 00 attendu aa ; 0x10 : lu 00 attendu 33 ; 0x20 : lu 00 attendu ec\n",
     "('fail', 0, 'sim:hidraw0', '1-1')", "['fail', 'pass', 'fail', 'fail', 'fail', 'fail', 'fail']"},
    {"only 0x20 wrong", {"--wrong=20:0c"}, nullptr, true, 1, "sim:hidraw0 : KO ; 0x20 : lu 0c attendu ec\n",
     "('fail', 0, 'sim:hidraw0', '1-1')", "['pass', 'pass', 'pass', 'pass', 'pass', 'pass', 'fail']"},
    {"other firmware, the card kvt7test would take", {"--ident=KVT7LONX3 V1.0"}, nullptr, true, 2,
     "aucune carte : refusee, Erreur=-1 (identification refusee de sim:hidraw0)\n", "('refused', -1, None, None)", "[]"},
    {"other firmware, named", {"--ident=KVT7LONX3 V1.0"}, "sim:hidraw0", true, 2,
     "sim:hidraw0 : refusee, Erreur=-1 (identification refusee)\n", "('refused', -1, 'sim:hidraw0', '1-1')", "[]"},
    {"no interface at the path named", {}, "sim:hidraw7", true, 2,
     "sim:hidraw7 : refusee, Erreur=-1 (aucune carte KVT7Lonx3 a ce chemin)\n", "('refused', -1, 'sim:hidraw7', None)", "[]"},
    {"no permission, the card kvt7test would take", {}, nullptr, true, 2,
     "aucune carte : refusee, Erreur=-5 (ouverture impossible de sim:hidraw0, erreur systeme 13)\n",
     "('refused', -5, None, None)", "[]", EACCES},
    {"no permission, named", {}, "sim:hidraw0", true, 2,
     "sim:hidraw0 : refusee, Erreur=-5 (ouverture impossible, erreur systeme 13)\n", "('refused', -5, 'sim:hidraw0', '1-1')",
     "[]", EACCES},
    {"no card", {}, nullptr, false, 2, "aucune carte : refusee, Erreur=-1 (aucune carte KVT7Lonx3 acceptee)\n",
     "('refused', -1, None, None)", "[]"},
    {"silent from the test of 0x01", {"--silent-after=513"}, nullptr, true, 3,
     "sim:hidraw0 : ne repond plus au test 0x01 (rien en 2000 ms)\n", "('no-answer', 0, 'sim:hidraw0', '1-1')",
     "['pass', 'no-answer', 'not-run', 'not-run', 'not-run', 'not-run', 'not-run']"},
    {"silent at the identification", {"--silent-after=0"}, "sim:hidraw0", true, 3,
     "sim:hidraw0 : ne repond plus a l'identification (rien en 2000 ms)\n", "('no-answer', -1, 'sim:hidraw0', '1-1')", "[]"},
    {"silent at the identification, the card kvt7test would take", {"--silent-after=0"}, nullptr, true, 3,
     "aucune carte : ne repond plus a l'identification de sim:hidraw0 (rien en 2000 ms)\n", "('no-answer', -1, None, None)",
     "[]"},
    {"wrong values, then unplugged", {"--wrong=00:00", "--unplug-after=200"}, nullptr, true, 3,
     "sim:hidraw0 : KO ; 0x00 : ecrit 01 lu 00 (et 97 autres) ; ne repond plus au test 0x00 (echange en echec)\n",
     "('no-answer', 0, 'sim:hidraw0', '1-1')", "['no-answer', 'not-run', 'not-run', 'not-run', 'not-run', 'not-run', 'not-run']"},
};

TEST(BatchRun, EveryEndingHasItsStatusLineAndRecord) {
    for (const Ending &e : kEndings) {
        SCOPED_TRACE(e.name);
        CardRun run = TestCard(e.faults, e.path, e.cardPresent, e.openError);
        EXPECT_EQ(run.status, e.status);
        EXPECT_EQ(run.line, e.line);
        EXPECT_EQ(Python(run.record, "len(rs), r[\"outcome\"], r[\"result_code\"], r[\"path\"], r[\"port\"]"),
                  std::string("(1, ") + (e.summary + 1));
        EXPECT_EQ(Python(run.record, kOutcomes), e.tests);
    }
}

// Under the station, each run makes its socket's state known: testing as
// soon as the card is open, then its verdict and first reason, after its
// record. A card refused before it was opened has only its verdict, under
// its node's name when the system names no socket.
struct LiveCase {
    const char *name;
    std::vector<const char *> faults;
    const char *path;
    int openError;
    std::vector<std::string> files;
    const char *done;  // outcome, result_code, verdict, reason
};
// An opened card writes its port's file twice, first "testing" and then "done". A refused open
// writes only the verdict. A path without a port uses the node's name. A search that finds no card
// writes nothing.
const LiveCase kLive[] = {
    {"pass", {}, "sim:hidraw0", 0, {"1-1.json", "1-1.json"}, "('pass', 0, 'OK', '')"},
    {"only 0x20 wrong", {"--wrong=20:0c"}, "sim:hidraw0", 0, {"1-1.json", "1-1.json"},
     "('fail', 0, 'KO ; 0x20 : lu 0c attendu ec', '0x20 : lu 0c attendu ec')"},
    {"every read 00", {"--stuck=00", "--wrong=02:ff"}, "sim:hidraw0", 0, {"1-1.json", "1-1.json"},
     "('fail', 0, 'KO ; 0x00 : ecrit 01 lu 00 (et 254 autres) ; 0x04 : lu 00 attendu 55 ; 0x08 : lu 00 attendu aa ; "
     "0x10 : lu 00 attendu 33 ; 0x20 : lu 00 attendu ec', '0x00 : ecrit 01 lu 00 (et 254 autres)')"},
    {"silent from the test of 0x01", {"--silent-after=513"}, "sim:hidraw0", 0, {"1-1.json", "1-1.json"},
     "('no-answer', 0, 'ne repond plus au test 0x01 (rien en 2000 ms)', 'ne repond plus au test 0x01 (rien en 2000 ms)')"},
    {"wrong values, then unplugged", {"--wrong=00:00", "--unplug-after=200"}, "sim:hidraw0", 0, {"1-1.json", "1-1.json"},
     "('no-answer', 0, 'KO ; 0x00 : ecrit 01 lu 00 (et 97 autres) ; ne repond plus au test 0x00 (echange en echec)', "
     "'ne repond plus au test 0x00 (echange en echec)')"},
    {"no permission", {}, "sim:hidraw0", EACCES, {"1-1.json"},
     "('refused', -5, 'refusee, Erreur=-5 (ouverture impossible, erreur systeme 13)', "
     "'Erreur=-5 (ouverture impossible, erreur systeme 13)')"},
    {"no interface at the path", {}, "/dev/hidraw7", 0, {"hidraw7.json"},
     "('refused', -1, 'refusee, Erreur=-1 (aucune carte KVT7Lonx3 a ce chemin)', "
     "'Erreur=-1 (aucune carte KVT7Lonx3 a ce chemin)')"},
    {"the search of every interface, no card", {}, nullptr, 0, {}, ""},
};

TEST(BatchLive, SocketSaysTestingThenItsVerdict) {
    gLiveOn = true;
    for (const LiveCase &c : kLive) {
        SCOPED_TRACE(c.name);
        gLiveWrites.clear();
        // The card is present whenever a path is given, so only the last case runs with no card.
        CardRun run = TestCard(c.faults, c.path, c.path != nullptr, c.openError);
        std::vector<std::string> files;
        for (const auto &write : gLiveWrites) files.push_back(write.first);
        EXPECT_EQ(files, c.files);
        if (files.empty()) continue;
        const std::string &last = gLiveWrites.back().second;
        EXPECT_EQ(Python(last, "r[\"state\"], r[\"pid\"], r[\"path\"]"), std::string("('done', 4242, '") + c.path + "')");
        EXPECT_EQ(Python(last, "r[\"outcome\"], r[\"result_code\"], r[\"verdict\"], r[\"reason\"]"), c.done);
        // The final state must carry the record's own id, times and port, so the live view and the
        // record always point at each other.
        EXPECT_EQ(Python(last, "r[\"record_id\"], r[\"started\"], r[\"finished\"], r[\"port\"]"),
                  Python(run.record, "r[\"record_id\"], r[\"started\"], r[\"finished\"], r[\"port\"]"))
            << "the record's own";
        // The "testing" write has exactly these six keys; the verdict keys appear only in the
        // final write.
        if (files.size() == 2) {
            EXPECT_EQ(Python(gLiveWrites[0].second, "sorted(r.keys()), r[\"state\"], r[\"port\"]"),
                      "(['path', 'pid', 'port', 'record_id', 'started', 'state'], 'testing', '1-1')");
        }
    }
    gLiveOn = false;
}

// The records' room reads every ending's record as python3's json does:
// outcome, result code, path, each test's outcome and read, the mismatches.
TEST(BatchRun, EveryRecordIsReadBackByTheRecordsRoom) {
    for (const Ending &e : kEndings) {
        SCOPED_TRACE(e.name);
        CardRun run = TestCard(e.faults, e.path, e.cardPresent, e.openError);
        ASSERT_FALSE(run.record.empty());
        Record r;
        RecordReason reason = {};
        // The length passes over the record's final newline. The parser's reason text is shown if
        // it refuses the record.
        ASSERT_TRUE(RecordParse(run.record.data(), run.record.size() - 1, &r, &reason)) << reason.text;
        // A null text prints as None and any other as quoted, so this string can be compared with
        // Python's tuple form.
        auto repr = [](const RecordText &t) { return t.null ? std::string("None") : "'" + t.text + "'"; };
        std::string read = std::string("('") + RecordOutcomeName(r.outcome) + "', " + std::to_string(r.resultCode) + ", " +
                           repr(r.path) + ", " + repr(r.serial) + ", " + repr(r.identification) + ", '" + r.started +
                           "', [";
        for (int i = 0; i < r.testCount; i++) {
            read += std::string(i ? ", " : "") + "(" + std::to_string(r.tests[i].address) + ", '" +
                    RecordTestOutcomeName(r.tests[i].outcome) + "', " +
                    (r.tests[i].read < 0 ? "None" : std::to_string(r.tests[i].read)) + ")";
        }
        read += "], " + std::to_string(r.mismatches.size()) + ")";
        EXPECT_EQ(read, Python(run.record, "r[\"outcome\"], r[\"result_code\"], r[\"path\"], r[\"serial\"], "
                                           "r[\"identification\"], r[\"started\"], "
                                           "[(t[\"address\"], t[\"outcome\"], t.get(\"read\")) for t in r[\"tests\"]], "
                                           "len(r[\"tests\"][0][\"mismatches\"]) if r[\"tests\"] else 0"));
    }
}

TEST(BatchRun, WrongValuesAtAddressZeroAreAllRecorded) {
    CardRun run = TestCard({"--stuck=00"}, nullptr);
    // With every read stuck at 00, address 0 keeps all 255 mismatches, from written 1 to written
    // 255.
    EXPECT_EQ(Python(run.record, "len(r[\"tests\"][0][\"mismatches\"]), r[\"tests\"][0][\"mismatches\"][0], "
                                 "r[\"tests\"][0][\"mismatches\"][-1]"),
              "(255, {'written': 1, 'read': 0}, {'written': 255, 'read': 0})");
    // With the card unplugged partway through, the last mismatch kept is the one written 98.
    run = TestCard({"--wrong=00:00", "--unplug-after=200"}, nullptr);
    EXPECT_EQ(Python(run.record, "[m[\"written\"] for m in r[\"tests\"][0][\"mismatches\"]][-1]"), "98")
        << "the values compared before the card left";
}

// The signal arrives on the 301st interruption check. The status is 128 + 15 = 143, and every
// test, including the one under way at 0x00, is recorded "not-run".
TEST(BatchRun, SignalCutsTheRunShort) {
    gSignalGiven = 0;
    gAskedBeforeSignal = 300;  // during the test at 0x00
    CardRun run = TestCard({}, nullptr);
    gAskedBeforeSignal = -1;
    gSignalGiven = 0;
    EXPECT_EQ(run.status, 128 + 15);
    EXPECT_EQ(run.line, "sim:hidraw0 : interrompu au test 0x00\n");
    EXPECT_EQ(Python(run.record, "r[\"outcome\"], r[\"result_code\"]"), "('interrupted', 0)");
    EXPECT_EQ(Python(run.record, kOutcomes), "['not-run', 'not-run', 'not-run', 'not-run', 'not-run', 'not-run', 'not-run']");
}

TEST(BatchRun, NoInterfaceAtAllGivesOneRecordWithoutPath) {
    gRecords.clear();
    testing::internal::CaptureStdout();
    // This is the path taken when the system lists no HID interfaces at all. The line names no
    // card, and the record has a null path and code -3.
    int status = BatchReportNoCard(-3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "aucune carte : refusee, Erreur=-3 (le systeme ne liste pas les interfaces HID)\n");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(Python(gRecords, "r[\"path\"], r[\"result_code\"], r[\"outcome\"], r[\"tests\"]"), "(None, -3, 'refused', [])");
}

// Several cards: a process each, finished in the order of the paths, the
// highest status; a card whose process cannot start, and after a signal
// every card not started, tested here after the others (the simulated
// card is at sim:hidraw0).
struct SeveralCase {
    const char *what;
    std::vector<const char *> paths;
    std::map<std::string, int> childStatus;
    std::vector<std::string> noStart;
    bool signalAtFirstStart;
    int status;
    std::vector<std::string> finished;
    std::string linesHere;
};
// The overall status is the numerically highest, so 143 (interrupted) beats 3. A card whose
// process cannot start is tested in this process after the others, and its line goes to this
// process's output. With the signal set at the first start, sim:hidraw0 is never started and its
// test here stops at identification.
const SeveralCase kSeveral[] = {
    {"all pass", {"a", "b"}, {{"a", 0}, {"b", 0}}, {}, false, 0, {"a", "b"}, ""},
    {"the highest", {"a", "b", "c", "d"}, {{"a", 1}, {"b", 3}, {"c", 0}, {"d", 2}}, {}, false, 3, {"a", "b", "c", "d"}, ""},
    {"interrupted above failed", {"a", "b"}, {{"a", 143}, {"b", 3}}, {}, false, 143, {"a", "b"}, ""},
    {"a process that cannot start", {"sim:hidraw0", "b"}, {{"b", 1}}, {"sim:hidraw0"}, false, 1, {"b"},
     "sim:hidraw0 : OK\n"},
    {"no process at all", {"sim:hidraw0", "sim:hidraw7"}, {}, {"sim:hidraw0", "sim:hidraw7"}, false, 2, {},
     "sim:hidraw0 : OK\nsim:hidraw7 : refusee, Erreur=-1 (aucune carte KVT7Lonx3 a ce chemin)\n"},
    {"a signal as the first starts", {"a", "sim:hidraw0"}, {{"a", 143}}, {}, true, 143, {"a"},
     "sim:hidraw0 : interrompu a l'identification\n"},
};

// Every piece of scripted state is reset for each case, because the children, records and signal
// are globals.
TEST(BatchSeveral, ProcessPerCardHighestStatus) {
    for (const SeveralCase &c : kSeveral) {
        CardModelReset();
        CardBusSimReset(true);
        gStarted.clear();
        gFinished.clear();
        gChildOptions.clear();
        gRecords.clear();
        gNoStart = c.noStart;
        gChildStatus = c.childStatus;
        gSignalAtFirstStart = c.signalAtFirstStart;
        gSignalGiven = 0;
        testing::internal::CaptureStdout();
        BatchOptions options = {};
        options.timeoutMs = 750;
        // The same options object must reach every child. The loop below checks this by pointer,
        // not by content.
        int status = BatchRunSeveral(c.paths.data(), (int)c.paths.size(), &options);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.linesHere) << c.what;
        // The signal is cleared before the expectations, so a failed case cannot carry it into the
        // next case or test.
        gSignalGiven = 0;
        gSignalAtFirstStart = false;
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(gFinished, c.finished) << c.what;
        for (const BatchOptions *given : gChildOptions) EXPECT_EQ(given, &options) << c.what << ": the run's options";
    }
}

// Texts a card or a system may hand over, escaped: python3 must read back
// exactly the code points meant, bytes that are not UTF-8 as Latin-1.
TEST(JsonString, HostileTextsReadBackExactly) {
    struct Case {
        const char *bytes;
        const char *codePoints;  // as python3 prints [hex(ord(c)) for c in s]
    } const cases[] = {
        {"Kvt7Lonx3 V1.4", "['0x4b', '0x76', '0x74', '0x37', '0x4c', '0x6f', '0x6e', '0x78', '0x33', '0x20', '0x56', '0x31', '0x2e', '0x34']"},
        {"\"\\/", "['0x22', '0x5c', '0x2f']"},
        {"\x01\t\n\x1f\x7f", "['0x1', '0x9', '0xa', '0x1f', '0x7f']"},
        {"\xc3\xa9t\xc3\xa9", "['0xe9', '0x74', '0xe9']"},  // well-formed UTF-8 kept
        {"\xe2\x82\xac\xf0\x9f\x98\x80", "['0x20ac', '0x1f600']"},
        {"\xff\xfe", "['0xff', '0xfe']"},                       // never UTF-8
        {"\xc3", "['0xc3']"},                                   // cut short at the end
        {"\xc3(", "['0xc3', '0x28']"},                          // cut short inside
        {"\xc0\xaf", "['0xc0', '0xaf']"},                       // overlong
        {"\xed\xa0\x80", "['0xed', '0xa0', '0x80']"},           // a surrogate
        {"\xf4\x90\x80\x80", "['0xf4', '0x90', '0x80', '0x80']"},  // past U+10FFFF
        {"\xe2\x82", "['0xe2', '0x82']"},
    };
    // The string is wrapped as {"s":…} so the Python helper reads it as a one-line record. A
    // broken buffer would mean an allocation failed, not bad escaping.
    for (const Case &c : cases) {
        TextBuffer json = {};
        TextAppend(&json, "{\"s\":");
        JsonAppendString(&json, c.bytes);
        TextAppend(&json, "}\n");
        ASSERT_FALSE(json.broken);
        EXPECT_EQ(Python(json.bytes, "[hex(ord(c)) for c in r[\"s\"]]"), c.codePoints) << c.bytes;
        TextFree(&json);
    }
}

// A record of a card whose every text is hostile stays one valid line.
TEST(JsonString, HostileIdentificationKeepsTheRecordWhole) {
    std::string text = "Kvt7Lonx3 V1.";
    // This appends bytes 5, 10, … 245. Neighbouring bytes differ by 5, so no byte from 0xC3 up is
    // followed by a continuation byte, and none of them decodes as UTF-8. Each therefore reads
    // back as one Latin-1 character.
    for (int byte = 1; byte < 50; byte++) text += (char)(byte * 5);
    CardRun run = TestCard({("--ident=" + text).c_str()}, nullptr);
    EXPECT_EQ(run.status, 0);
    // Read back, each character is one of the card's bytes.
    EXPECT_EQ(Python(run.record, "r[\"identification\"].encode(\"latin-1\") == b\"Kvt7Lonx3 V1.\" + bytes(range(5, 250, 5))"),
              "True");
}

// The command line: what each form gives, and each error's one line.
struct Line {
    std::vector<const char *> args;
    const char *error;  // nullptr: accepted
};

// argv ends in a null entry that argc does not count. "" means the line was accepted; any other
// text is the parser's one-line error.
std::string Parse(const std::vector<const char *> &args, BatchOptions *options) {
    std::vector<char *> argv = {(char *)"kvt7batch"};
    for (const char *a : args) argv.push_back((char *)a);
    argv.push_back(nullptr);
    char error[256] = "";
    int ok = BatchParseOptions((int)argv.size() - 1, argv.data(), options, error, sizeof error);
    return ok ? "" : error;
}

// The same BatchOptions is reused across calls. The null live value after the second parse shows
// that each parse sets even the options it was not given. --timeout is in seconds and is cut to
// whole milliseconds: 0.25 gives 250, 1.0009 gives 1000, and 86400 gives 86400000.
TEST(BatchOptions, AcceptedForms) {
    BatchOptions o;
    EXPECT_EQ(Parse({}, &o), "");
    EXPECT_EQ(o.timeoutMs, 2000);
    EXPECT_EQ(o.record, nullptr);
    EXPECT_EQ(o.deviceCount, 0);
    EXPECT_FALSE(o.all || o.list || o.help || o.version);

    EXPECT_EQ(Parse({"--device", "/dev/hidraw3", "--device=/dev/hidraw5", "--timeout", "0.25", "--record=-"}, &o), "");
    ASSERT_EQ(o.deviceCount, 2);
    EXPECT_STREQ(o.devices[0], "/dev/hidraw3");
    EXPECT_STREQ(o.devices[1], "/dev/hidraw5");
    EXPECT_EQ(o.timeoutMs, 250);
    EXPECT_STREQ(o.record, "-");

    EXPECT_EQ(o.live, nullptr);
    EXPECT_EQ(Parse({"--all", "--timeout=10", "--record", "runs.jsonl", "--live", "/run/kvt7test"}, &o), "");
    EXPECT_TRUE(o.all);
    EXPECT_STREQ(o.live, "/run/kvt7test");
    EXPECT_EQ(o.timeoutMs, 10000);
    EXPECT_EQ(Parse({"--list", "--timeout", "0.001"}, &o), "");
    EXPECT_TRUE(o.list);
    EXPECT_EQ(o.timeoutMs, 1);
    EXPECT_EQ(Parse({"--timeout", "86400"}, &o), "");
    EXPECT_EQ(o.timeoutMs, 86400000);
    EXPECT_EQ(Parse({"--timeout", "1.0009"}, &o), "");
    EXPECT_EQ(o.timeoutMs, 1000) << "read to the millisecond";
    EXPECT_EQ(Parse({"--help"}, &o), "");
    EXPECT_TRUE(o.help);
    EXPECT_EQ(Parse({"--version"}, &o), "");
    EXPECT_TRUE(o.version);
}

// Durations under one millisecond, such as 0.0004, are refused, as are values over 86400 s,
// exponents, commas and repeated dots. The option name must match whole, so --devices is unknown
// rather than taken as --device.
TEST(BatchOptions, UsageErrors) {
    const Line lines[] = {
        {{"--frobnicate"}, "kvt7batch : option inconnue : --frobnicate (kvt7batch --help)"},
        {{"/dev/hidraw0"}, "kvt7batch : argument inattendu : /dev/hidraw0 (kvt7batch --help)"},
        {{"--device"}, "kvt7batch : valeur manquante apres --device (kvt7batch --help)"},
        {{"--device="}, "kvt7batch : --device sans chemin (kvt7batch --help)"},
        {{"--device", "a", "--device=a"}, "kvt7batch : interface donnee deux fois : a (kvt7batch --help)"},
        {{"--timeout"}, "kvt7batch : valeur manquante apres --timeout (kvt7batch --help)"},
        {{"--timeout", "0"}, "kvt7batch : duree incorrecte pour --timeout : 0 (kvt7batch --help)"},
        {{"--timeout", "0.0004"}, "kvt7batch : duree incorrecte pour --timeout : 0.0004 (kvt7batch --help)"},
        {{"--timeout", "-1"}, "kvt7batch : duree incorrecte pour --timeout : -1 (kvt7batch --help)"},
        {{"--timeout", "1e3"}, "kvt7batch : duree incorrecte pour --timeout : 1e3 (kvt7batch --help)"},
        {{"--timeout", "2,5"}, "kvt7batch : duree incorrecte pour --timeout : 2,5 (kvt7batch --help)"},
        {{"--timeout", "."}, "kvt7batch : duree incorrecte pour --timeout : . (kvt7batch --help)"},
        {{"--timeout", "1.2.3"}, "kvt7batch : duree incorrecte pour --timeout : 1.2.3 (kvt7batch --help)"},
        {{"--timeout", "86400.001"}, "kvt7batch : duree incorrecte pour --timeout : 86400.001 (kvt7batch --help)"},
        {{"--timeout", "99999999999999999999"}, "kvt7batch : duree incorrecte pour --timeout : 99999999999999999999 (kvt7batch --help)"},
        {{"--timeout", "1", "--timeout", "2"}, "kvt7batch : option donnee deux fois : --timeout (kvt7batch --help)"},
        {{"--record"}, "kvt7batch : valeur manquante apres --record (kvt7batch --help)"},
        {{"--record="}, "kvt7batch : --record sans fichier (kvt7batch --help)"},
        {{"--record", "a", "--record", "b"}, "kvt7batch : option donnee deux fois : --record (kvt7batch --help)"},
        {{"--live"}, "kvt7batch : valeur manquante apres --live (kvt7batch --help)"},
        {{"--live="}, "kvt7batch : --live sans dossier (kvt7batch --help)"},
        {{"--live", "a", "--live=b"}, "kvt7batch : option donnee deux fois : --live (kvt7batch --help)"},
        {{"--list", "--live", "a"}, "kvt7batch : --list ne prend que --timeout (kvt7batch --help)"},
        {{"--all", "--all"}, "kvt7batch : option donnee deux fois : --all (kvt7batch --help)"},
        {{"--all", "--device", "a"}, "kvt7batch : --all et --device s'excluent (kvt7batch --help)"},
        {{"--list", "--all"}, "kvt7batch : --list ne prend que --timeout (kvt7batch --help)"},
        {{"--list", "--record", "-"}, "kvt7batch : --list ne prend que --timeout (kvt7batch --help)"},
        {{"--help", "--all"}, "kvt7batch : --help et --version se donnent seules (kvt7batch --help)"},
        {{"--version", "--help"}, "kvt7batch : --help et --version se donnent seules (kvt7batch --help)"},
        {{"--all=yes"}, "kvt7batch : option inconnue : --all=yes (kvt7batch --help)"},
        {{"--devices", "a"}, "kvt7batch : option inconnue : --devices (kvt7batch --help)"},
    };
    // A fresh BatchOptions each time, so no earlier line's values reach the next one.
    for (const Line &line : lines) {
        BatchOptions o;
        EXPECT_EQ(Parse(line.args, &o), line.error);
    }
}

}  // namespace
