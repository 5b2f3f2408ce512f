// SPDX-License-Identifier: MIT
// What the report counts, record by record, and the figures made from it
// at the end. Memory grows with the tables by station, socket and day, and
// with the units: a duration each for the percentiles, and the serial and
// start of each unit that has a serial, for the first-pass and final
// yields; not with the other records nor their size.
#ifndef KVT7_REPORT_TALLY_H
#define KVT7_REPORT_TALLY_H

#include <map>
#include <string>
#include <vector>

#include "record.h"

// The skipped lines kept for the outputs; more are counted, and each is
// named on standard error all the same.
enum { REPORT_SKIPPED_KEPT = 1000 };

// A line or a file the report could not take.
struct ReportSkip {
    std::string file;
    long long line;  // 0: the whole file
    std::string reason;
};

// Units, passes and all records of one station, socket or day.
struct ReportGroup {
    long long records;
    long long units;
    long long pass;
};

// A unit of a card known by its serial. They are gathered as read and
// sorted once at the end: cheaper than looking each serial up as it comes.
struct ReportSerialUnit {
    size_t hash;  // of the serial, sorted on first: fewer texts compared
    std::string serial;
    long long startedMs;
    long long order;  // as read, which breaks a tie of start times
    bool pass;
};

// A table by station, socket or day, and the entry of the name last
// counted: a file's records mostly share their station and day.
struct ReportGroups {
    std::map<std::string, ReportGroup> byName;
    ReportGroup *last;
    std::string lastName;
};

struct ReportTally {
    long long records;      // within the filters
    long long filteredOut;  // valid, left out by the filters
    long long outcomes[RECORD_OUTCOME_COUNT];
    long long failedByTest[RECORD_TEST_COUNT];  // failed, or stopped answering at it
    std::vector<long long> pairs;               // 0x00's written * 256 + read, counted
    ReportGroups byHost, byPort, byDay;
    std::vector<long long> durations;  // of the units
    std::vector<ReportSerialUnit> serialUnits;
    long long cardsWithoutSerial, passWithoutSerial;
    long long firstMs, lastMs;  // the earliest and latest start among the records
    long long skippedCount;
    std::vector<ReportSkip> skipped;  // the first REPORT_SKIPPED_KEPT
    // The local time zone's offset, kept for the quarter of an hour it was
    // asked for (no zone changes its offset within one), and the day of the
    // instant asked last.
    long long zoneQuarter, zoneOffsetMs;
    long long dayNumber;
    std::string dayText;
};

void ReportTallyStart(ReportTally *tally);
void ReportTallyRecord(ReportTally *tally, const Record &record);
void ReportTallySkip(ReportTally *tally, const std::string &file, long long line, const std::string &reason);

// Adds to tally what more counted of the records read after tally's: the
// two give what one tally of them all, in that order, gives.
void ReportTallyAdd(ReportTally *tally, const ReportTally &more);

// Whether a record was a unit: its card tested (pass, fail, no-answer).
bool ReportIsUnit(RecordOutcome outcome);

// The local day of an instant, "YYYY-MM-DD".
std::string ReportLocalDay(ReportTally *tally, long long ms);

// A yield, or none (-1) without unit.
double ReportYield(long long pass, long long units);

struct ReportNamedGroup {
    std::string name;
    ReportGroup group;
};

struct ReportPair {
    int written, read;
    long long count;
};

struct ReportTestFailures {
    int address;
    long long failed;
};

// The figures, made from a finished tally (whose durations and serials'
// units it sorts).
struct ReportFigures {
    long long units, pass;
    double yield, firstPassYield, finalYield;  // -1: no unit
    long long cards;           // serials, and units without one
    long long serials;
    long long serialsRetested;  // serials with more than one unit
    long long retests;          // units of a serial after its first
    std::vector<ReportTestFailures> failures;  // the seven, most first, then by address
    std::vector<ReportPair> pairs;             // 0x00's, most first, the first REPORT_TOP_PAIRS
    std::vector<ReportNamedGroup> byHost, byPort, byDay;
    bool hasDurations;
    double medianMs;
    long long p95Ms, maxMs;
};

enum { REPORT_TOP_PAIRS = 10 };

void ReportMakeFigures(ReportTally &tally, ReportFigures *figures);

#endif
