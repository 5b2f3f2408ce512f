// SPDX-License-Identifier: MIT
// kvt7report's pieces on their own: the instants --since and --until take,
// the command line and its errors, the figures from a tally (percentiles,
// Pareto order, yields without unit), tallies added, a large file read in
// two halves, the local day across a change of summer time, and the texts
// made safe for CSV, XML and HTML. The whole program over a data set is
// tests/report/check_report.py.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "record_time.h"
#include "report_csv.h"
#include "report_json.h"
#include "report_options.h"
#include "report_outputs.h"
#include "report_read.h"
#include "report_tally.h"

namespace {

// The tests' zone: Paris, which changes to summer time on the last Sunday
// of March and back on the last Sunday of October.
class ParisTime : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "Europe/Paris", 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
};

long long Utc(const char *text) {
    long long ms = 0;
    EXPECT_TRUE(RecordTimeParse(text, strlen(text), &ms)) << text;
    return ms;
}

TEST_F(ParisTime, InstantsForSinceAndUntil) {
    struct Case {
        const char *text;
        bool endOfDay;
        const char *utc;  // nullptr: refused
    };
    const Case kCases[] = {
        {"2026-12-14", false, "2026-12-13T23:00:00.000Z"},
        {"2026-12-14", true, "2026-12-14T23:00:00.000Z"},
        {"2026-07-14", false, "2026-07-13T22:00:00.000Z"},
        {"2026-12-31", true, "2026-12-31T23:00:00.000Z"},
        {"2026-12-14T08:30", false, "2026-12-14T07:30:00.000Z"},
        {"2026-12-14 08:30:15", true, "2026-12-14T07:30:15.000Z"},
        {"2026-12-14T08:30Z", false, "2026-12-14T08:30:00.000Z"},
        {"2026-12-14T08:30:00+05:30", false, "2026-12-14T03:00:00.000Z"},
        {"2026-12-14T08:30-01:00", false, "2026-12-14T09:30:00.000Z"},
        {"2024-02-29", false, "2024-02-28T23:00:00.000Z"},
        {"2026-02-29", false, nullptr},
        {"2026-12-32", false, nullptr},
        {"2026-13-01", false, nullptr},
        {"2026-1-14", false, nullptr},
        {"2026-12-14T24:00", false, nullptr},
        {"2026-12-14T08", false, nullptr},
        {"2026-12-14T08:30:00.5", false, nullptr},
        {"2026-12-14T08:30+1", false, nullptr},
        {"14/12/2026", false, nullptr},
        {"", false, nullptr},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        long long ms = 0;
        bool parsed = ReportParseInstant(c.text, c.endOfDay, &ms);
        EXPECT_EQ(parsed, c.utc != nullptr);
        if (parsed && c.utc != nullptr) {
            EXPECT_EQ(ms, Utc(c.utc));
        }
    }
}

TEST_F(ParisTime, LocalDayAcrossSummerTime) {
    ReportTally tally;
    ReportTallyStart(&tally);
    // In order, as a file's records come, through both changes of offset.
    const char *kInstants[][2] = {
        {"2026-03-28T22:59:59.999Z", "2026-03-28"}, {"2026-03-28T23:00:00.000Z", "2026-03-29"},
        {"2026-03-29T00:59:59.999Z", "2026-03-29"}, {"2026-03-29T01:00:00.000Z", "2026-03-29"},
        {"2026-03-29T21:59:59.999Z", "2026-03-29"}, {"2026-03-29T22:00:00.000Z", "2026-03-30"},
        {"2026-10-24T21:59:59.999Z", "2026-10-24"}, {"2026-10-24T22:00:00.000Z", "2026-10-25"},
        {"2026-10-25T22:59:59.999Z", "2026-10-25"}, {"2026-10-25T23:00:00.000Z", "2026-10-26"},
        {"1969-12-31T23:30:00.000Z", "1970-01-01"},
    };
    for (const auto &instant : kInstants) EXPECT_EQ(ReportLocalDay(&tally, Utc(instant[0])), instant[1]) << instant[0];
}

struct OptionsCase {
    std::vector<const char *> args;
    const char *error;  // a part of the message, or nullptr
};

TEST(ReportOptions, CommandLines) {
    const OptionsCase kCases[] = {
        {{}, nullptr},
        {{"a.jsonl", "-", "dir"}, nullptr},
        {{"--json", "-", "--csv=x.csv", "--csv-french", "--junit", "j.xml", "--html=p.html"}, nullptr},
        {{"--since", "2026-12-13", "--until=2026-12-13", "--host", "a", "--host=b", "--port", "1-1"}, nullptr},
        {{"--", "--json"}, nullptr},
        {{"--help"}, nullptr},
        {{"--help", "a"}, "--help et --version se donnent seules"},
        {{"--colour"}, "option inconnue : --colour"},
        {{"--json"}, "valeur manquante apres --json"},
        {{"--json", "a", "--json", "b"}, "option donnee deux fois : --json"},
        {{"--json="}, "--json sans fichier"},
        {{"--csv-french"}, "--csv-french va avec --csv"},
        {{"--csv", "a", "--csv-french", "--csv-french"}, "option donnee deux fois : --csv-french"},
        {{"--json", "-", "--junit", "-"}, "une seule sortie sur la sortie standard"},
        {{"--html", "-"}, "--html demande un fichier"},
        {{"--since", "yesterday"}, "date incorrecte pour --since : yesterday"},
        {{"--since", "2026-12-14", "--until", "2026-12-13"}, "--until avant --since"},
        {{"--host="}, "--host sans nom"},
        {{""}, "nom de fichier vide"},
    };
    for (const OptionsCase &c : kCases) {
        std::vector<char *> argv = {(char *)"kvt7report"};
        for (const char *arg : c.args) argv.push_back((char *)arg);
        ReportOptions options;
        std::string error;
        bool parsed = ReportParseOptions((int)argv.size(), argv.data(), &options, &error);
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(parsed, c.error == nullptr) << error;
        if (c.error != nullptr) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
    // What the options give.
    const char *argv[] = {"kvt7report", "--host", "a", "--host=b", "--port", "1-1", "--", "--json", "x"};
    ReportOptions options;
    std::string error;
    ASSERT_TRUE(ReportParseOptions(9, (char **)argv, &options, &error));
    EXPECT_EQ(options.filter.hosts, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(options.filter.ports, (std::vector<std::string>{"1-1"}));
    EXPECT_EQ(options.inputs, (std::vector<std::string>{"--json", "x"}));
    EXPECT_TRUE(options.json.empty());
    const char *none[] = {"kvt7report"};
    ASSERT_TRUE(ReportParseOptions(1, (char **)none, &options, &error));
    EXPECT_EQ(options.inputs, (std::vector<std::string>{"-"})) << "no input: standard input";
}

Record Unit(RecordOutcome outcome, long long durationMs, const char *serial, long long startedMs) {
    Record r = Record();
    r.host = "h";
    r.outcome = outcome;
    r.durationMs = durationMs;
    r.serial = RecordText{true, serial == nullptr, serial ? serial : ""};
    r.startedMs = startedMs;
    return r;
}

// The figures of these records, tallied in their order.
ReportFigures FiguresOf(const std::vector<Record> &records) {
    static ReportTally tally;
    ReportTallyStart(&tally);
    for (const Record &r : records) ReportTallyRecord(&tally, r);
    ReportFigures figures;
    ReportMakeFigures(tally, &figures);
    return figures;
}

struct DurationCase {
    std::vector<long long> durations;
    double median;
    long long p95, max;
};

TEST(ReportFigures, MedianAndNearestRankPercentile) {
    std::vector<long long> hundred, twenty, eleven;
    for (long long i = 100; i >= 1; i--) hundred.push_back(i);
    for (long long i = 1; i <= 20; i++) twenty.push_back(i * 10);
    for (long long i = 1; i <= 11; i++) eleven.push_back(i * 10);
    const DurationCase kCases[] = {
        {{812}, 812, 812, 812},
        {{800, 811}, 805.5, 811, 811},
        {{900, 100, 500}, 500, 900, 900},
        {twenty, 105, 190, 200},
        {eleven, 60, 110, 110},  // rank 10.45: the 11th, not the 10th
        {hundred, 50.5, 95, 100},
    };
    for (const DurationCase &c : kCases) {
        std::vector<Record> records;
        for (long long d : c.durations) records.push_back(Unit(RECORD_FAIL, d, nullptr, 0));
        // Records that are no unit count in no duration.
        records.push_back(Unit(RECORD_REFUSED, 99999, nullptr, 0));
        records.push_back(Unit(RECORD_INTERRUPTED, 99999, nullptr, 0));
        ReportFigures figures = FiguresOf(records);
        SCOPED_TRACE(c.durations.size());
        EXPECT_TRUE(figures.hasDurations);
        EXPECT_EQ(figures.medianMs, c.median);
        EXPECT_EQ(figures.p95Ms, c.p95);
        EXPECT_EQ(figures.maxMs, c.max);
        EXPECT_EQ(figures.units, (long long)c.durations.size());
    }
}

TEST(ReportFigures, NoUnitNoYield) {
    ReportFigures figures = FiguresOf({Unit(RECORD_REFUSED, 10, "S1", 0)});
    EXPECT_EQ(figures.units, 0);
    EXPECT_LT(figures.yield, 0);
    EXPECT_LT(figures.firstPassYield, 0);
    EXPECT_LT(figures.finalYield, 0);
    EXPECT_FALSE(figures.hasDurations);
    EXPECT_EQ(figures.cards, 0) << "a refused card is no unit, with its serial or not";
    EXPECT_EQ(ReportPercent(figures.yield, true), "-");
}

// A serial's first unit is its earliest by start, whatever order the files
// give; a tie goes to the one read first.
TEST(ReportFigures, FirstPassAndFinalBySerial) {
    ReportFigures figures = FiguresOf({
        Unit(RECORD_PASS, 1, "A", 2000),
        Unit(RECORD_FAIL, 1, "A", 1000),  // A: fail, then pass
        Unit(RECORD_PASS, 1, "B", 5000),
        Unit(RECORD_NO_ANSWER, 1, "B", 6000),  // B: pass, then silent
        Unit(RECORD_FAIL, 1, "C", 7000),
        Unit(RECORD_PASS, 1, "C", 7000),  // C: the same instant: fail read first
        Unit(RECORD_PASS, 1, nullptr, 0),
        Unit(RECORD_PASS, 1, "", 0),  // an empty serial is none
    });
    EXPECT_EQ(figures.cards, 5);
    EXPECT_EQ(figures.serials, 3);
    EXPECT_EQ(figures.serialsRetested, 3);
    EXPECT_EQ(figures.retests, 3);
    EXPECT_DOUBLE_EQ(figures.firstPassYield, 3.0 / 5);  // B and the two without serial
    EXPECT_DOUBLE_EQ(figures.finalYield, 4.0 / 5);      // A, C and the two without
}

TEST(ReportFigures, ParetoMostFirstThenByAddress) {
    Record r = Unit(RECORD_FAIL, 1, nullptr, 0);
    r.testCount = RECORD_TEST_COUNT;
    for (int t = 0; t < RECORD_TEST_COUNT; t++)
        r.tests[t] = RecordTest{kRecordTestAddresses[t], 0, 0, RECORD_TEST_PASS};
    r.tests[6].outcome = RECORD_TEST_FAIL;       // 0x20
    r.tests[2].outcome = RECORD_TEST_NO_ANSWER;  // 0x02: stopped answering counts too
    r.mismatches = {{1, 0}, {2, 0}};
    Record second = r;
    second.tests[2].outcome = RECORD_TEST_NOT_RUN;  // not run: no failure
    second.tests[1].outcome = RECORD_TEST_FAIL;
    second.mismatches = {{2, 0}};
    ReportFigures figures = FiguresOf({r, second});
    std::string order;
    for (const ReportTestFailures &f : figures.failures) order += ReportAddress(f.address) + "=" + std::to_string(f.failed) + " ";
    EXPECT_EQ(order, "0x20=2 0x01=1 0x02=1 0x00=0 0x04=0 0x08=0 0x10=0 ");
    ASSERT_EQ(figures.pairs.size(), 2u);
    EXPECT_EQ(figures.pairs[0].written, 2);
    EXPECT_EQ(figures.pairs[0].count, 2);
    EXPECT_EQ(figures.pairs[1].written, 1);
}

// What --json says of a tally (made into figures on a copy).
std::string JsonOf(const ReportTally &tally) {
    static ReportTally copy;
    copy = tally;
    static ReportFigures figures;
    ReportMakeFigures(copy, &figures);
    FILE *file = tmpfile();
    ReportJson(file, copy, figures);
    std::string text(1 << 16, '\0');
    rewind(file);
    text.resize(fread(&text[0], 1, text.size(), file));
    fclose(file);
    return text;
}

// The records read after a first lot, tallied apart and added, give what
// one tally of them all gives: retests of a serial on both sides, a tie of
// start times broken by the order read, groups and pairs on both sides.
TEST(ReportTally, AddedGivesTheWhole) {
    std::vector<Record> records;
    const RecordOutcome kOutcomes[] = {RECORD_PASS, RECORD_FAIL, RECORD_NO_ANSWER, RECORD_REFUSED, RECORD_INTERRUPTED};
    const char *kSerials[] = {"A", "B", nullptr, "A", "C", "B", "A"};
    for (int i = 0; i < 14; i++) {
        Record r = Unit(kOutcomes[i % 5], 700 + i * 13 % 50, kSerials[i % 7], 1797156000000LL + (i / 3) * 86400000LL);
        r.host = "h" + std::to_string(i % 3);
        r.port = RecordText{i % 4 != 0, i % 4 == 0, i % 4 ? "1-" + std::to_string(i % 2) : ""};
        if (r.outcome == RECORD_FAIL) r.mismatches = {{i, 0}, {1, 0}};
        records.push_back(r);
    }
    // A serial tested three times at one instant: failed, failed, passed.
    for (RecordOutcome outcome : {RECORD_FAIL, RECORD_FAIL, RECORD_PASS}) records.push_back(Unit(outcome, 1, "T", 5));
    static ReportTally whole, first, second;
    ReportTallyStart(&whole);
    for (const Record &r : records) ReportTallyRecord(&whole, r);
    ReportTallySkip(&whole, "f", 3, "not JSON");
    ReportTallySkip(&whole, "f", 9, "torn last line");
    for (size_t split = 0; split <= records.size(); split++) {
        SCOPED_TRACE(split);
        ReportTallyStart(&first);
        ReportTallyStart(&second);
        for (size_t i = 0; i < records.size(); i++) ReportTallyRecord(i < split ? &first : &second, records[i]);
        ReportTallySkip(&first, "f", 3, "not JSON");
        ReportTallySkip(&second, "f", 9, "torn last line");
        ReportTallyAdd(&first, second);
        EXPECT_EQ(JsonOf(first), JsonOf(whole));
    }
}

// A record's line: a card that passed, failed at 0x20 (and 0x00), or was
// refused, at one of three stations, on one of two days.
std::string RecordLine(int i) {
    const char *outcome = i % 4 == 3 ? "refused" : i % 4 == 1 ? "fail" : "pass";
    std::string tests;
    if (i % 4 != 3) {
        bool fail = i % 4 == 1;
        tests = std::string("{\"address\":0,\"expected\":null,\"outcome\":\"") + (fail ? "fail" : "pass") +
                "\",\"mismatches\":[" + (fail ? "{\"written\":" + std::to_string(i % 256) + ",\"read\":0}" : "") + "]}";
        const int kAddresses[] = {1, 2, 4, 8, 16, 32};
        for (int a : kAddresses) {
            bool wrong = fail && a == 32;
            tests += ",{\"address\":" + std::to_string(a) + ",\"expected\":7,\"read\":" + (wrong ? "9" : "7") +
                     ",\"outcome\":\"" + (wrong ? "fail" : "pass") + "\"}";
        }
    }
    return "{\"tool\":\"kvt7batch\",\"version\":\"1.2.0\",\"host\":\"h" + std::to_string(i % 3) +
           "\",\"started\":\"2026-12-1" + std::to_string(3 + i % 2) + "T10:00:" + std::to_string(10 + i % 50) +
           ".000Z\",\"finished\":\"2026-12-1" + std::to_string(3 + i % 2) + "T10:00:" + std::to_string(10 + i % 50) +
           ".812Z\",\"duration_ms\":" + std::to_string(800 + i) +
           ",\"path\":null,\"hardware_id\":null,\"serial\":\"S" + std::to_string(i % 7) +
           "\",\"identification\":null,\"result_code\":0,\"outcome\":\"" + outcome + "\",\"tests\":[" + tests +
           "],\"port\":\"1-" + std::to_string(i % 2) + "\"}";
}

struct HalvesCase {
    const char *what;
    std::vector<std::string> lines;  // each written with its newline but the last, when torn
    bool torn;
    std::vector<std::string> hosts;  // --host
};

// What reading a file gives: its --json and the lines named on standard
// error; in two halves, or whole (as it is read when CSV is written).
std::string ReadAs(const std::string &path, const ReportFilter &filter, bool halves, std::string *named) {
    static ReportTally tally;
    ReportTallyStart(&tally);
    FILE *csv = tmpfile();
    ReportStreams streams = {halves ? nullptr : csv, false, nullptr};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ReportReadInput(path, filter, streams, halves ? 1 : LLONG_MAX, &tally));
    *named = testing::internal::GetCapturedStderr();
    fclose(csv);
    return JsonOf(tally);
}

// A large file is read in two halves at once: the same figures and the same
// lines named, in the same order with the same numbers, wherever its bad
// lines are and wherever its middle falls.
TEST(ReportRead, AFileInHalvesAsWhole) {
    std::vector<std::string> records;
    for (int i = 0; i < 40; i++) records.push_back(RecordLine(i));
    auto with = [&](std::vector<std::pair<size_t, std::string>> inserted) {
        std::vector<std::string> lines = records;
        for (auto it = inserted.rbegin(); it != inserted.rend(); ++it) lines.insert(lines.begin() + it->first, it->second);
        return lines;
    };
    std::vector<std::string> crlf = records;
    for (size_t i = 0; i < crlf.size(); i += 2) crlf[i] += "\r";
    const HalvesCase kCases[] = {
        {"records only", records, false, {}},
        {"a foreign line in the second half", with({{25, "not a record"}}), false, {}},
        {"bad lines in both halves and at the middle",
         with({{3, "{\"tool\":1}"}, {20, "[]"}, {21, ""}, {22, "{"}, {38, "\x01"}}), false, {}},
        {"blank lines and a torn last line", with({{0, ""}, {30, ""}, {40, "{\"tool\":\"kvt7b"}}), true, {}},
        {"CR LF", crlf, false, {}},
        {"within a filter", with({{27, "oops"}}), false, {"h1", "h2"}},
    };
    const std::string path = testing::TempDir() + "kvt7-halves.jsonl";
    for (const HalvesCase &c : kCases) {
        // The same lines after more and more of them: the middle falls on
        // each line of a stretch in turn.
        for (size_t shift = 0; shift < 6; shift++) {
            SCOPED_TRACE(std::string(c.what) + ", shifted by " + std::to_string(shift));
            FILE *file = fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            for (size_t i = 0; i < shift; i++) fprintf(file, "%s\n", records[i].c_str());
            for (size_t i = 0; i < c.lines.size(); i++)
                fprintf(file, "%s%s", c.lines[i].c_str(), c.torn && i + 1 == c.lines.size() ? "" : "\n");
            fclose(file);
            ReportFilter filter = ReportFilter();
            filter.hosts = c.hosts;
            std::string namedInHalves, namedWhole;
            std::string halves = ReadAs(path, filter, true, &namedInHalves);
            EXPECT_EQ(halves, ReadAs(path, filter, false, &namedWhole));
            EXPECT_EQ(namedInHalves, namedWhole);
            EXPECT_NE(halves.find("\"records\":"), std::string::npos);
        }
    }
    remove(path.c_str());
}

TEST(ReportTexts, MadeSafeForEachFormat) {
    EXPECT_EQ(ReportUtf8("bench-\xe9"), "bench-\xc3\xa9") << "a Latin-1 byte, as kvt7batch escapes it";
    EXPECT_EQ(ReportUtf8("caf\xc3\xa9 \xe2\x82\xac"), "caf\xc3\xa9 \xe2\x82\xac") << "UTF-8 stays";
    EXPECT_EQ(ReportUtf8("\xed\xa0\x80"), "\xc3\xad\xc2\xa0\xc2\x80") << "a surrogate is no UTF-8";
    EXPECT_EQ(ReportXmlEscaped("a<b>&\"c'\x01\t"), "a&lt;b&gt;&amp;&quot;c&#39;\xef\xbf\xbd\t");
    EXPECT_EQ(ReportPercent(0.875, true), "87,5 %");
    EXPECT_EQ(ReportPercent(1, false), "100.0 %");
    EXPECT_EQ(ReportMilliseconds(811.5, true), "811,5");
    EXPECT_EQ(ReportMilliseconds(812, true), "812");
}

std::string CsvOf(bool french, const Record &r) {
    FILE *file = tmpfile();
    ReportCsvRow(file, french, r);
    std::string text(4096, '\0');
    rewind(file);
    text.resize(fread(&text[0], 1, text.size(), file));
    fclose(file);
    return text;
}

TEST(ReportCsv, FieldsQuotedWhereTheyMustBe) {
    Record r = Unit(RECORD_PASS, 812, "A,1", 0);
    r.host = "b;2";
    r.started = "s";
    r.finished = "f";
    r.path = RecordText{true, true, ""};
    r.identification = RecordText{true, false, "say \"hi\"\r\nthen"};
    r.port = RecordText{false, true, ""};
    r.recordId = RecordText{false, true, ""};
    EXPECT_EQ(CsvOf(false, r), ",s,f,812,b;2,,,\"A,1\",\"say \"\"hi\"\"\r\nthen\",0,pass,,\r\n");
    EXPECT_EQ(CsvOf(true, r), ";s;f;812;\"b;2\";;;A,1;\"say \"\"hi\"\"\r\nthen\";0;pass;;\r\n");
}

}  // namespace
