// SPDX-License-Identifier: MIT
// kvt7watch without a terminal: the live states and records applied to the
// state, the events and their lines, the screen drawn from the state, the
// records file read for the day's counts (bad lines counted, the day's part
// found by bisection), and the command line.
#include <gtest/gtest.h>

#include <stdio.h>
#include <time.h>

#include <string>
#include <vector>

#include "live_state.h"
#include "temp_tree.h"
#include "watch_options.h"
#include "watch_records.h"
#include "watch_screen.h"

namespace {

// 2026-12-13T00:00:00Z and the day after, in milliseconds.
const long long kDay = 1796083200000LL, kNextDay = kDay + 86400000LL;

std::string Instant(long long ms) {
    time_t seconds = (time_t)(ms / 1000);
    struct tm utc;
    gmtime_r(&seconds, &utc);
    char text[40];
    size_t length = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    snprintf(text + length, sizeof text - length, ".%03lldZ", ms % 1000);
    return text;
}

// A record as kvt7batch writes it, ended at finishedMs; without port and
// record_id as the versions before them wrote it.
std::string RecordLine(long long finishedMs, const char *outcome, bool withNewFields = true) {
    std::string line = "{\"tool\":\"kvt7batch\",\"version\":\"1.1.0\",\"host\":\"bench-3\",\"started\":\"" +
                       Instant(finishedMs - 800) + "\",\"finished\":\"" + Instant(finishedMs) +
                       "\",\"duration_ms\":800,\"path\":\"/dev/hidraw3\",\"hardware_id\":null,\"serial\":null,"
                       "\"identification\":null,\"result_code\":-1,\"outcome\":\"" +
                       outcome + "\",\"tests\":[]";
    if (withNewFields) line += ",\"port\":\"1-2\",\"record_id\":\"9f1c\"";
    return line + "}\n";
}

std::string LiveText(const char *port, const char *recordId, long long startedMs, const char *done) {
    std::string text = std::string("{\"port\":") + (port ? std::string("\"") + port + "\"" : "null") +
                       ",\"path\":\"/dev/hidraw3\",\"pid\":77,\"started\":\"" + Instant(startedMs) +
                       "\",\"record_id\":\"" + recordId + "\"";
    return text + (done ? std::string(",") + done : ",\"state\":\"testing\"") + "}";
}

LiveState Live(const std::string &text) {
    LiveState live;
    RecordReason reason;
    EXPECT_TRUE(LiveStateParse(text.data(), text.size(), &live, &reason)) << reason.text << ": " << text;
    return live;
}

const char kKoDone[] = "\"state\":\"done\",\"finished\":\"2026-12-13T10:00:02.000Z\",\"outcome\":\"fail\","
                       "\"result_code\":0,\"verdict\":\"KO ; 0x20 : lu 0c attendu ec\",\"reason\":\"0x20 : lu 0c attendu ec\"";
const char kOkDone[] = "\"state\":\"done\",\"finished\":\"2026-12-13T10:00:02.000Z\",\"outcome\":\"pass\","
                       "\"result_code\":0,\"verdict\":\"OK\",\"reason\":\"\"";

// Each state file the station may hold, and what is no state.
TEST(LiveState, ParsesTestingAndDoneRefusesTheRest) {
    LiveState live = Live(LiveText("1-2.3", "a", kDay + 36000000, nullptr));
    EXPECT_FALSE(live.done);
    EXPECT_EQ(live.port, "1-2.3");
    EXPECT_EQ(live.pid, 77);
    EXPECT_EQ(live.startedMs, kDay + 36000000);
    live = Live(LiveText(nullptr, "a", kDay, kKoDone));
    EXPECT_TRUE(live.done);
    EXPECT_EQ(live.port, "");
    EXPECT_EQ(live.outcome, RECORD_FAIL);
    EXPECT_EQ(live.reason, "0x20 : lu 0c attendu ec");
    struct Bad {
        std::string text;
        const char *why;
    } const bad[] = {
        {"{\"port\":", "not JSON"},
        {"[1]", "not an object"},
        {LiveText("1-2", "a", kDay, "\"state\":\"maybe\""), "unknown state"},
        {LiveText("1-2", "a", kDay, "\"state\":\"done\""), "missing field finished"},
        {"{\"port\":7,\"path\":null,\"pid\":1,\"started\":\"2026-12-13T10:00:00.000Z\",\"record_id\":null,\"state\":\"testing\"}",
         "mistyped field port"},
        {"{\"port\":null,\"path\":null,\"pid\":1,\"started\":\"yesterday\",\"record_id\":null,\"state\":\"testing\"}",
         "mistyped field started"},
    };
    for (const Bad &b : bad) {
        LiveState state;
        RecordReason reason;
        EXPECT_FALSE(LiveStateParse(b.text.data(), b.text.size(), &state, &reason)) << b.text;
        EXPECT_EQ(std::string(reason.text).rfind(b.why, 0), 0u) << reason.text;
    }
}

// A plug, then its verdict, as two events, however the reader catches
// them: each file state in turn, or only the verdict of a run it never saw
// under way. The same state read again is no event; a new card in the
// socket replaces the verdict.
TEST(WatchState, PlugsAndVerdictsAreEventsOnce) {
    struct Step {
        std::string text;
        bool alive;
        std::vector<std::string> lines;
    };
    const std::vector<Step> steps = {
        {LiveText("1-2", "a", kDay + 1000, nullptr), true, {"T Emplacement 3 (1-2) : carte branchee, test en cours"}},
        {LiveText("1-2", "a", kDay + 1000, nullptr), true, {}},
        {LiveText("1-2", "a", kDay + 1000, kKoDone), true, {"T Emplacement 3 (1-2) : KO ; 0x20 : lu 0c attendu ec"}},
        {LiveText("1-2", "a", kDay + 1000, kKoDone), true, {}},
        {LiveText("1-2", "b", kDay + 5000, kOkDone), true,
         {"T Emplacement 3 (1-2) : carte branchee, test en cours", "T Emplacement 3 (1-2) : OK"}},
        {LiveText("1-2", "c", kDay + 9000, nullptr), false,
         {"T Emplacement 3 (1-2) : carte branchee, test en cours", "T Emplacement 3 (1-2) : test arrete sans verdict"}},
        {LiveText("1-2", "c", kDay + 9000, nullptr), false, {}},
    };
    WatchState state = {};
    WatchNameSockets(&state, "# the fixture\n1-2 Emplacement 3\n\n1-4\tEmplacement 4  \n");
    ASSERT_EQ(state.panels.size(), 2u);
    EXPECT_EQ(state.panels[1].name, "Emplacement 4");
    for (const Step &step : steps) {
        std::vector<WatchEvent> events;
        WatchApplyLive(&state, "1-2", Live(step.text), step.alive, &events);
        std::vector<std::string> lines;
        for (const WatchEvent &event : events) lines.push_back(WatchEventLine(state, event, "T"));
        EXPECT_EQ(lines, step.lines) << step.text;
    }
    EXPECT_EQ(state.panels[0].verdict, WATCH_STOPPED);
    EXPECT_EQ(state.panels[1].verdict, WATCH_WAITING) << "a named socket no card was plugged into";
}

// Sockets the names file does not name come after the named ones, in the
// order of their names.
TEST(WatchState, UnnamedSocketsAfterTheNamedInOrder) {
    WatchState state = {};
    WatchNameSockets(&state, "3-1 Emplacement 1\n");
    std::vector<WatchEvent> events;
    for (const char *socket : {"2-1", "hidraw4", "1-1"}) WatchApplyLive(&state, socket, Live(LiveText(socket, socket, kDay, nullptr)), true, &events);
    std::vector<std::string> order;
    for (const WatchPanel &panel : state.panels) order.push_back(panel.socket);
    EXPECT_EQ(order, (std::vector<std::string>{"3-1", "1-1", "2-1", "hidraw4"}));
}

// The day's counts from the records that ended during the day, the yield
// of the cards tested; a record from before port and record_id is passed
// over as a bad line, the first one's reason kept.
TEST(WatchState, DayCountsAndBadLines) {
    WatchState state = {};
    WatchStartDay(&state, kDay, kNextDay);
    EXPECT_EQ(WatchCountsLine(state.counts), "Aujourd'hui : 0 carte, 0 OK, 0 KO, 0 autre");
    struct Line {
        long long finishedMs;
        const char *outcome;
        bool withNewFields;
    } const lines[] = {
        {kDay - 1, "pass", true},      {kDay, "pass", true},          {kDay + 5, "fail", true},
        {kDay + 9, "pass", true},      {kDay + 10, "no-answer", true}, {kDay + 11, "refused", false},
        {kNextDay, "pass", true},      {kNextDay - 1, "interrupted", true},
    };
    Record record;
    for (const Line &line : lines) {
        std::string text = RecordLine(line.finishedMs, line.outcome, line.withNewFields);
        RecordReason reason;
        ASSERT_TRUE(RecordParse(text.data(), text.size() - 1, &record, &reason)) << reason.text;
        WatchApplyRecord(&state, record);
    }
    EXPECT_EQ(WatchCountsLine(state.counts), "Aujourd'hui : 5 cartes, 2 OK, 1 KO, 2 autres, rendement 40 %");
    WatchNoteBadLine(&state, "not JSON");
    EXPECT_EQ(WatchBadLinesWarning(state),
              "Attention : 2 lignes des enregistrements ignorees (enregistrement d'une version anterieure, sans port ni "
              "record_id)");
}

// The screen of four sockets at 80x25, the Linux console's size: each
// panel, its verdict in block letters, its reason; the counts and the
// warning at the foot; the colours only on the verdicts.
TEST(WatchScreen, FourPanelsOnAnEightyByTwentyFiveConsole) {
    WatchState state = {};
    WatchNameSockets(&state, "1-1 Emplacement 1\n2-1 Emplacement 2\n3-1 Emplacement 3\n");
    std::vector<WatchEvent> events;
    WatchApplyLive(&state, "1-1", Live(LiveText("1-1", "a", kDay, kOkDone)), true, &events);
    WatchApplyLive(&state, "2-1", Live(LiveText("2-1", "b", kDay, kKoDone)), true, &events);
    WatchApplyLive(&state, "4-1", Live(LiveText("4-1", "c", kDay + 1000, nullptr)), true, &events);
    state.counts = WatchCounts{2, 1, 1, 0};
    WatchNoteBadLine(&state, "derniere ligne tronquee");
    WatchScreen screen = WatchDraw(state, 80, 25, "KVT7Lonx3 - poste de test bench-3", "10:00:05", kDay + 13500);
    const std::string expected =
        "KVT7Lonx3 - poste de test bench-3                                       10:00:05\n"
        "+- Emplacement 1 (1-1) ----------------++- Emplacement 2 (2-1) ----------------+\n"
        "|               ##  #  #               ||              #  #  ##                |\n"
        "|              #  # # #                ||              # #  #  #               |\n"
        "|              #  # ##                 ||              ##   #  #               |\n"
        "|              #  # # #                ||              # #  #  #               |\n"
        "|               ##  #  #               ||              #  #  ##                |\n"
        "|                                      ||                                      |\n"
        "|                                      ||       0x20 : lu 0c attendu ec        |\n"
        "|                                      ||                                      |\n"
        "|                                      ||                                      |\n"
        "+--------------------------------------++--------------------------------------+\n"
        "+- Emplacement 3 (3-1) ----------------++- 4-1 --------------------------------+\n"
        "|                                      ||                                      |\n"
        "|                                      ||                                      |\n"
        "|               ATTENTE                ||               EN COURS               |\n"
        "|                                      ||                                      |\n"
        "|                                      ||                 12 s                 |\n"
        "|                                      ||                                      |\n"
        "|                                      ||                                      |\n"
        "|                                      ||                                      |\n"
        "|                                      ||                                      |\n"
        "+--------------------------------------++--------------------------------------+\n"
        "Attention : 1 ligne des enregistrements ignoree (derniere ligne tronquee)\n"
        "Aujourd'hui : 2 cartes, 1 OK, 1 KO, 0 autre, rendement 50 %\n";
    EXPECT_EQ(WatchScreenText(screen), expected);
    // Green on OK's blocks, red on KO's, and nowhere else.
    EXPECT_EQ(screen.colours[23].substr(0, 9), "yyyyyyyyy") << "the warning";
    for (int y = 0; y < 23; y++) {
        for (int x = 0; x < 80; x++) {
            char expectedColour = screen.rows[y][x] != WATCH_BLOCK ? ' ' : x < 40 ? 'g' : 'r';
            ASSERT_EQ(screen.colours[y][x], expectedColour) << x << "," << y;
        }
    }
    std::string bytes = WatchScreenBytes(screen, "\xe2\x96\x88", true);
    EXPECT_NE(bytes.find("\x1b[25;1HAujourd'hui"), std::string::npos);
    EXPECT_NE(bytes.find("\x1b[1;32m\xe2\x96\x88\xe2\x96\x88"), std::string::npos);
    std::string plain = WatchScreenBytes(screen, "#", false);
    EXPECT_EQ(plain.find("\x1b[1;3"), std::string::npos) << "no colour where the terminal has none";
}

// Whatever the size, every row is the screen's width; too small for
// boxes, a line per socket; the big letters only where they fit.
TEST(WatchScreen, EverySizeDrawsWhole) {
    WatchState state = {};
    std::vector<WatchEvent> events;
    const char *refused = "\"state\":\"done\",\"finished\":\"2026-12-13T10:00:02.000Z\",\"outcome\":\"refused\","
                          "\"result_code\":-5,\"verdict\":\"refusee, Erreur=-5 (ouverture impossible, erreur systeme 13)\","
                          "\"reason\":\"Erreur=-5 (ouverture impossible, erreur systeme 13)\"";
    for (const char *socket : {"1-1", "1-2", "1-3", "1-4", "1-5"}) WatchApplyLive(&state, socket, Live(LiveText(socket, socket, kDay, refused)), true, &events);
    for (int width : {10, 40, 80, 132, 200}) {
        for (int height : {4, 12, 25, 50}) {
            WatchScreen screen = WatchDraw(state, width, height, "titre", "10:00", kDay);
            ASSERT_EQ((int)screen.rows.size(), height);
            for (const std::string &row : screen.rows) ASSERT_EQ((int)row.size(), width);
        }
    }
    // The longest first reason of a card, whole on one row of a quarter of
    // the console.
    const char *stuck = "\"state\":\"done\",\"finished\":\"2026-12-13T10:00:02.000Z\",\"outcome\":\"fail\","
                        "\"result_code\":0,\"verdict\":\"KO ; 0x00 : ecrit 01 lu 00 (et 254 autres) ; ...\","
                        "\"reason\":\"0x00 : ecrit 01 lu 00 (et 254 autres)\"";
    WatchState four = {};
    for (const char *socket : {"1-1", "1-2", "1-3", "1-4"}) WatchApplyLive(&four, socket, Live(LiveText(socket, socket, kDay, stuck)), true, &events);
    EXPECT_NE(WatchScreenText(WatchDraw(four, 80, 25, "titre", "10:00", kDay)).find("|0x00 : ecrit 01 lu 00 (et 254 autres) |"),
              std::string::npos);
    std::string small = WatchScreenText(WatchDraw(state, 40, 12, "titre", "10:00", kDay));
    EXPECT_NE(small.find("1-3 : REFUSEE ; Erreur=-5"), std::string::npos) << small;
    std::string large = WatchScreenText(WatchDraw(state, 132, 50, "titre", "10:00", kDay));
    EXPECT_NE(large.find("### "), std::string::npos) << large;
    EXPECT_EQ(large.find("REFUSEE"), std::string::npos) << "the word in block letters, not in text";
}

class WatchRecordsTest : public TempTreeTest {
protected:
    WatchState state = {};
    WatchRecords records = {};
    void TearDown() override {
        WatchRecordsStop(&records);
        TempTreeTest::TearDown();
    }
    std::string Path() const { return root + "/records.jsonl"; }
};

// The bad lines of the day's part: one that is not JSON, a record of an
// older version, a torn last line; each counted, none stopping the rest. A
// last line torn at start is passed over, and the record appended after
// it read whole.
TEST_F(WatchRecordsTest, BadLinesCountedTornLastLineSkipped) {
    Write("records.jsonl", RecordLine(kDay + 1000, "pass") + "garbage\n" + RecordLine(kDay + 2000, "fail", false) +
                               RecordLine(kDay + 3000, "fail") + "{\"tool\":\"kvt7b");
    WatchStartDay(&state, kDay, kNextDay);
    ASSERT_EQ(WatchRecordsStart(&records, Path().c_str(), &state), 0);
    EXPECT_EQ(WatchCountsLine(state.counts), "Aujourd'hui : 2 cartes, 1 OK, 1 KO, 0 autre, rendement 50 %");
    EXPECT_EQ(state.badLines, 3);
    EXPECT_EQ(state.firstBad, "not JSON");
    FILE *file = fopen(Path().c_str(), "a");
    fputs(RecordLine(kDay + 4000, "pass").c_str(), file);
    fputs("{\"tool\":", file);  // a record being written
    fclose(file);
    WatchRecordsMore(&records, &state);
    EXPECT_EQ(state.counts.tested, 3);
    EXPECT_EQ(state.badLines, 3) << "a last line being written is no bad line yet";
    EXPECT_EQ(WatchRecordsStart(&records, (root + "/none").c_str(), &state), ENOENT);
}

// A month of records, 1700 a day, one of them not JSON mid-month: the
// day's part, wherever it begins, is found and counted whole, the days
// before are not read (the bad line is never met), and so for any day:
// from its first record on, to the file's end.
TEST_F(WatchRecordsTest, MonthOfRecordsDayFoundByBisection) {
    std::string month;
    const int perDay = 1700;
    for (int day = -29; day <= 0; day++) {
        for (int i = 0; i < perDay; i++) {
            month += RecordLine(kDay + day * 86400000LL + i * 40000LL, i % 10 == 0 ? "fail" : "pass");
            if (day == -15 && i == 800) month += "garbage\n";
        }
    }
    Write("records.jsonl", month);
    WatchStartDay(&state, kDay, kNextDay);
    struct timespec begin, end;
    clock_gettime(CLOCK_MONOTONIC, &begin);
    ASSERT_EQ(WatchRecordsStart(&records, Path().c_str(), &state), 0);
    clock_gettime(CLOCK_MONOTONIC, &end);
    EXPECT_EQ(state.counts.tested, perDay);
    EXPECT_EQ(state.counts.ko, perDay / 10);
    EXPECT_EQ(state.badLines, 0);
    printf("a month's records (%d lines, %zu bytes): the day's counts in %.1f ms\n", 30 * perDay, month.size(),
           (double)(end.tv_sec - begin.tv_sec) * 1e3 + (double)(end.tv_nsec - begin.tv_nsec) / 1e6);
    for (int day : {-29, -15, -1}) {
        WatchRecordsStop(&records);
        state = {};
        WatchStartDay(&state, kDay + day * 86400000LL, kDay + (day + 1) * 86400000LL);
        ASSERT_EQ(WatchRecordsStart(&records, Path().c_str(), &state), 0);
        EXPECT_EQ(state.counts.tested, perDay) << day;
        EXPECT_EQ(state.badLines, day <= -15 ? 1 : 0) << day << ": read from the day on, to the end";
    }
}

std::string Parse(const std::vector<const char *> &args, WatchOptions *options) {
    std::vector<char *> argv = {(char *)"kvt7watch"};
    for (const char *a : args) argv.push_back((char *)a);
    argv.push_back(nullptr);
    char error[256] = "";
    return WatchParseOptions((int)argv.size() - 1, argv.data(), options, error, sizeof error) ? "" : error;
}

TEST(WatchOptions, FormsAndErrors) {
    WatchOptions o;
    EXPECT_EQ(Parse({}, &o), "");
    EXPECT_STREQ(o.records, "/var/lib/kvt7test/records.jsonl");
    EXPECT_STREQ(o.live, "/run/kvt7test");
    EXPECT_STREQ(o.sockets, "/etc/kvt7test/sockets");
    EXPECT_FALSE(o.lines || o.noBell);
    EXPECT_EQ(Parse({"--lines", "--no-bell", "--records=r", "--live", "l", "--sockets", "s"}, &o), "");
    EXPECT_TRUE(o.lines && o.noBell);
    EXPECT_STREQ(o.records, "r");
    EXPECT_STREQ(o.live, "l");
    EXPECT_STREQ(o.sockets, "s");
    const std::pair<std::vector<const char *>, const char *> errors[] = {
        {{"--bogus"}, "kvt7watch : option inconnue : --bogus (kvt7watch --help)"},
        {{"extra"}, "kvt7watch : argument inattendu : extra (kvt7watch --help)"},
        {{"--records"}, "kvt7watch : valeur manquante apres --records (kvt7watch --help)"},
        {{"--live="}, "kvt7watch : valeur manquante apres --live (kvt7watch --help)"},
        {{"--lines", "--lines"}, "kvt7watch : option donnee deux fois : --lines (kvt7watch --help)"},
        {{"--live", "a", "--live=b"}, "kvt7watch : option donnee deux fois : --live (kvt7watch --help)"},
        {{"--help", "--lines"}, "kvt7watch : --help et --version se donnent seules (kvt7watch --help)"},
        {{"--liver", "x"}, "kvt7watch : option inconnue : --liver (kvt7watch --help)"},
    };
    for (const auto &e : errors) EXPECT_EQ(Parse(e.first, &o), e.second);
}

}  // namespace
