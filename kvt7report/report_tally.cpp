// SPDX-License-Identifier: MIT
#include "report_tally.h"

#include <limits.h>
#include <stdio.h>

#include <algorithm>
#include <functional>

#include "record_time.h"
#include "report_system.h"

// A day and a quarter-hour in milliseconds.
enum { MS_PER_DAY = 86400000, MS_PER_QUARTER = 900000 };

void ReportTallyStart(ReportTally *tally) {
    *tally = ReportTally();
    // One counter for each (written, read) byte pair, at index written * 256 + read.
    tally->pairs.assign(256 * 256, 0);
    // LLONG_MIN matches no real quarter or day number, so the first ReportLocalDay call always
    // looks up the offset and builds the text.
    tally->zoneQuarter = LLONG_MIN;  // none asked yet
    tally->dayNumber = LLONG_MIN;
}

// Only these outcomes make a unit, that is, count towards yield, durations and serials. Records
// with any other outcome are counted as records only.
bool ReportIsUnit(RecordOutcome outcome) {
    return outcome == RECORD_PASS || outcome == RECORD_FAIL || outcome == RECORD_NO_ANSWER;
}

// -1 when there are no units, which ReportPercent shows as "-".
double ReportYield(long long pass, long long units) { return units == 0 ? -1 : (double)pass / (double)units; }

// Rounds towards negative infinity for b > 0: FloorDiv(-1, 900000) is -1, where plain division
// would give 0.
static long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

std::string ReportLocalDay(ReportTally *tally, long long ms) {
    long long quarter = FloorDiv(ms, MS_PER_QUARTER);
    // The zone offset is asked for once per 15-minute span of UTC. Records in the same span reuse
    // the cached offset.
    if (quarter != tally->zoneQuarter) {
        tally->zoneQuarter = quarter;
        tally->zoneOffsetMs = ReportLocalOffsetMs(ms);
    }
    // The local day's number. For example, 86399999 ms with an offset of +3600000 gives 89999999 /
    // 86400000 = 1, the next day, while in UTC it is still day 0.
    long long dayNumber = FloorDiv(ms + tally->zoneOffsetMs, MS_PER_DAY);
    // The date text is rebuilt only when the day changes, so a run of records from one day reuses
    // it.
    if (dayNumber != tally->dayNumber) {
        int year, month, day;
        RecordCivilFromDays(dayNumber, &year, &month, &day);
        char text[16];
        snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        tally->dayNumber = dayNumber;
        tally->dayText = text;
    }
    return tally->dayText;
}

static void Count(ReportGroups *groups, const std::string &name, bool unit, bool pass) {
    // The element of the last name is kept, so a run of records with the same name skips the
    // lookup. A map element stays where it is while other names are added.
    if (groups->last == nullptr || name != groups->lastName) {
        groups->last = &groups->byName[name];
        groups->lastName = name;
    }
    groups->last->records++;
    groups->last->units += unit;
    groups->last->pass += pass;
}

void ReportTallyRecord(ReportTally *tally, const Record &record) {
    bool unit = ReportIsUnit(record.outcome), pass = record.outcome == RECORD_PASS;
    // The first record sets both firstMs and lastMs. After that they only widen.
    if (tally->records == 0 || record.startedMs < tally->firstMs) tally->firstMs = record.startedMs;
    if (tally->records == 0 || record.startedMs > tally->lastMs) tally->lastMs = record.startedMs;
    tally->records++;
    tally->outcomes[record.outcome]++;
    for (int i = 0; i < record.testCount; i++) {
        const RecordTest &test = record.tests[i];
        // Only failed and unanswered tests count. An address that matches no known test adds to no
        // counter.
        if (test.outcome != RECORD_TEST_FAIL && test.outcome != RECORD_TEST_NO_ANSWER) continue;
        for (int t = 0; t < RECORD_TEST_COUNT; t++) tally->failedByTest[t] += kRecordTestAddresses[t] == test.address;
    }
    for (const RecordMismatch &m : record.mismatches) tally->pairs[m.written * 256 + m.read]++;
    Count(&tally->byHost, record.host, unit, pass);
    // A port is counted only when it is present and not null. A host and a day are counted for
    // every record.
    if (record.port.present && !record.port.null) Count(&tally->byPort, record.port.text, unit, pass);
    Count(&tally->byDay, ReportLocalDay(tally, record.startedMs), unit, pass);
    // Records that are not units stop here: no duration, and no place in the serial figures.
    if (!unit) return;
    tally->durations.push_back(record.durationMs);
    // A null or empty serial makes each such record a card of its own, counted apart from the
    // serials.
    if (record.serial.null || record.serial.text.empty()) {
        tally->cardsWithoutSerial++;
        tally->passWithoutSerial += pass;
    } else {
        // The hash speeds up the sort in Serials. order is the unit's index as read, which breaks
        // ties between equal start times.
        tally->serialUnits.push_back(ReportSerialUnit{std::hash<std::string>()(record.serial.text), record.serial.text,
                                                      record.startedMs, (long long)tally->serialUnits.size(), pass});
    }
}

void ReportTallySkip(ReportTally *tally, const std::string &file, long long line, const std::string &reason) {
    tally->skippedCount++;
    // Only the first REPORT_SKIPPED_KEPT skips are kept to be named, but skippedCount counts them
    // all.
    if (tally->skipped.size() < REPORT_SKIPPED_KEPT) tally->skipped.push_back(ReportSkip{file, line, reason});
}

static void AddGroups(ReportGroups *groups, const ReportGroups &more) {
    for (const auto &entry : more.byName) {
        ReportGroup &group = groups->byName[entry.first];
        group.records += entry.second.records;
        group.units += entry.second.units;
        group.pass += entry.second.pass;
    }
}

void ReportTallyAdd(ReportTally *tally, const ReportTally &more) {
    // more's first and last instants apply only when more has records, so an empty tally cannot
    // pull in its unset values.
    if (more.records > 0 && (tally->records == 0 || more.firstMs < tally->firstMs)) tally->firstMs = more.firstMs;
    if (more.records > 0 && (tally->records == 0 || more.lastMs > tally->lastMs)) tally->lastMs = more.lastMs;
    tally->records += more.records;
    tally->filteredOut += more.filteredOut;
    for (int o = 0; o < RECORD_OUTCOME_COUNT; o++) tally->outcomes[o] += more.outcomes[o];
    for (int t = 0; t < RECORD_TEST_COUNT; t++) tally->failedByTest[t] += more.failedByTest[t];
    // Both tallies must have been started by ReportTallyStart, so that both tables hold 65536
    // pairs.
    for (size_t pair = 0; pair < tally->pairs.size(); pair++) tally->pairs[pair] += more.pairs[pair];
    AddGroups(&tally->byHost, more.byHost);
    AddGroups(&tally->byPort, more.byPort);
    AddGroups(&tally->byDay, more.byDay);
    tally->durations.insert(tally->durations.end(), more.durations.begin(), more.durations.end());
    // more's units came after tally's: their order as read goes on from there.
    long long read = (long long)tally->serialUnits.size();
    for (ReportSerialUnit unit : more.serialUnits) {
        unit.order += read;
        tally->serialUnits.push_back(unit);
    }
    tally->cardsWithoutSerial += more.cardsWithoutSerial;
    tally->passWithoutSerial += more.passWithoutSerial;
    // tally's kept skips stay first and more's fill only the room left up to REPORT_SKIPPED_KEPT.
    // The counts are added in full.
    for (const ReportSkip &skip : more.skipped) {
        if (tally->skipped.size() < REPORT_SKIPPED_KEPT) tally->skipped.push_back(skip);
    }
    tally->skippedCount += more.skippedCount;
}

static std::vector<ReportNamedGroup> Listed(const ReportGroups &groups) {
    std::vector<ReportNamedGroup> listed;
    for (const auto &entry : groups.byName) listed.push_back(ReportNamedGroup{entry.first, entry.second});
    return listed;
}

// The median of the sorted values (the mean of the two middle ones for an
// even count); the 95th percentile by nearest rank: the smallest value
// that at least 95 % of them do not exceed.
static void Durations(std::vector<long long> &durations, ReportFigures *figures) {
    figures->hasDurations = !durations.empty();
    if (durations.empty()) return;
    std::sort(durations.begin(), durations.end());
    size_t n = durations.size();
    // The median of 10, 20, 30, 40 is 25. With an odd count it is the middle value.
    figures->medianMs = n % 2 ? (double)durations[n / 2] : (durations[n / 2 - 1] + durations[n / 2]) / 2.0;
    // The rank is 95 % of n, rounded up: 20 values give rank 19, and 1 value gives rank 1.
    size_t rank = (95 * n + 99) / 100;
    figures->p95Ms = durations[rank - 1];
    figures->maxMs = durations[n - 1];
}

// A serial's units in the order they ran: by start time, and of two at
// the same instant, the one read first. Its first unit gives the
// first-pass yield, its last the final yield.
static void Serials(ReportTally &tally, ReportFigures *figures) {
    std::vector<ReportSerialUnit> &units = tally.serialUnits;
    // The sort by hash first brings each serial's units together. The string comparison keeps
    // apart two serials whose hashes collide, and within a serial the units run by start time,
    // then read order.
    std::sort(units.begin(), units.end(), [](const ReportSerialUnit &a, const ReportSerialUnit &b) {
        if (a.hash != b.hash) return a.hash < b.hash;
        int order = a.serial.compare(b.serial);
        if (order != 0) return order < 0;
        return a.startedMs != b.startedMs ? a.startedMs < b.startedMs : a.order < b.order;
    });
    // Each card without a serial is its own first and final unit, so its pass counts in both
    // yields.
    long long firstPass = tally.passWithoutSerial, finalPass = tally.passWithoutSerial;
    for (size_t first = 0, end; first < units.size(); first = end) {
        // end moves past the run of units with this serial. units[first] is then the earliest unit
        // and units[end - 1] the latest.
        for (end = first + 1; end < units.size() && units[end].serial == units[first].serial;) end++;
        figures->serials++;
        firstPass += units[first].pass;
        finalPass += units[end - 1].pass;
        // For example, a serial with 3 units adds 1 retested serial and 2 retests.
        figures->serialsRetested += end - first > 1;
        figures->retests += (long long)(end - first) - 1;
    }
    figures->cards = figures->serials + tally.cardsWithoutSerial;
    figures->firstPassYield = ReportYield(firstPass, figures->cards);
    figures->finalYield = ReportYield(finalPass, figures->cards);
}

// Call once all records are in. It sorts tally's serial units and durations in place.
void ReportMakeFigures(ReportTally &tally, ReportFigures *figures) {
    *figures = ReportFigures();
    figures->pass = tally.outcomes[RECORD_PASS];
    figures->units = figures->pass + tally.outcomes[RECORD_FAIL] + tally.outcomes[RECORD_NO_ANSWER];
    figures->yield = ReportYield(figures->pass, figures->units);
    Serials(tally, figures);
    for (int t = 0; t < RECORD_TEST_COUNT; t++)
        figures->failures.push_back(ReportTestFailures{kRecordTestAddresses[t], tally.failedByTest[t]});
    // Most failures first. The stable sort keeps tests with equal counts in kRecordTestAddresses
    // order.
    std::stable_sort(figures->failures.begin(), figures->failures.end(),
                     [](const ReportTestFailures &a, const ReportTestFailures &b) { return a.failed > b.failed; });
    for (int pair = 0; pair < 256 * 256; pair++) {
        // The index is split back into its written byte (pair / 256) and its read byte (pair %
        // 256).
        if (tally.pairs[pair] > 0) figures->pairs.push_back(ReportPair{pair / 256, pair % 256, tally.pairs[pair]});
    }
    std::stable_sort(figures->pairs.begin(), figures->pairs.end(),
                     [](const ReportPair &a, const ReportPair &b) { return a.count > b.count; });
    // Only the REPORT_TOP_PAIRS most frequent pairs are kept. Among equal counts, the stable sort
    // keeps the lower written and read bytes first.
    if (figures->pairs.size() > REPORT_TOP_PAIRS) figures->pairs.resize(REPORT_TOP_PAIRS);
    figures->byHost = Listed(tally.byHost);
    figures->byPort = Listed(tally.byPort);
    figures->byDay = Listed(tally.byDay);
    Durations(tally.durations, figures);
}
