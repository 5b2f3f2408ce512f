// SPDX-License-Identifier: MIT
#include "report_read.h"

#include <errno.h>
#include <string.h>

#include <vector>

#include "record_lines.h"
#include "report_csv.h"
#include "report_junit.h"
#include "report_system.h"

static void Skip(ReportTally *tally, const std::string &file, long long line, const std::string &reason) {
    if (line > 0) {
        fprintf(stderr, "kvt7report : %s:%lld : ligne ignoree : %s\n", file.c_str(), line, reason.c_str());
    } else {
        fprintf(stderr, "kvt7report : %s : %s\n", file.c_str(), reason.c_str());
    }
    ReportTallySkip(tally, file, line, reason);
}

// Takes a line's record into the tally and the outputs written record by
// record. Returns why the line must be skipped, or null.
static const char *TakeLine(const RecordLine &line, const ReportFilter &filter, const ReportStreams &streams,
                            Record *record, RecordReason *reason, ReportTally *tally) {
    if (line.kind == RECORD_LINE_TOO_LONG) return "line too long";
    // A blank line holds no record: nothing to count.
    if (line.kind == RECORD_LINE_WHOLE && line.length == 0) return nullptr;
    // A last line without its newline that is a whole record lost nothing
    // (a file written by hand): it is taken.
    if (!RecordParse(line.bytes, line.length, record, reason))
        return line.kind == RECORD_LINE_TORN ? "torn last line" : reason->text;
    if (!ReportFilterKeeps(filter, *record)) {
        tally->filteredOut++;
        return nullptr;
    }
    ReportTallyRecord(tally, *record);
    if (streams.csv != nullptr) ReportCsvRow(streams.csv, streams.csvFrench, *record);
    if (streams.junit != nullptr) ReportJunitRecord(streams.junit, *record);
    return nullptr;
}

// A file's lines from offset, whose line is number, up to the line at
// until (-1: the file's end), whose number goes to *untilNumber. False when
// the file could not be read.
struct ReportSpan {
    long long offset, number, until, untilNumber;
};

static bool ReadLines(const std::string &name, FILE *file, const ReportFilter &filter, const ReportStreams &streams,
                      ReportSpan *span, ReportTally *tally) {
    RecordLines lines;
    if (!RecordLinesStart(&lines, file, span->offset, span->number)) {
        Skip(tally, name, 0, "out of memory");
        return true;
    }
    // One Record for every line: its strings keep their room.
    Record record;
    RecordReason reason;
    RecordLine line;
    RecordLinesStatus status;
    while ((status = RecordLinesNext(&lines, true, &line)) == RECORD_LINES_LINE) {
        if (line.offset == span->until) {
            span->untilNumber = line.number;
            break;
        }
        if (const char *why = TakeLine(line, filter, streams, &record, &reason, tally))
            Skip(tally, name, line.number, why);
    }
    RecordLinesFinish(&lines);
    if (status == RECORD_LINES_ERROR) {
        Skip(tally, name, 0, std::string("cannot read: ") + strerror(errno));
        return false;
    }
    return true;
}

// The second half of a large file, read on a thread of its own into a
// tally of its own while the first half is read as usual. It starts at a
// line's start, and reads on to the file's end or to the first line that
// must be skipped, where the first half's reader goes on once the halves
// are added: every skipped line is named in its place, and the tallies
// added are the file's read whole.
struct ReportHalf {
    FILE *file;
    const ReportFilter *filter;
    RecordLines lines;     // at the half's first line, numbered 1
    long long stop;        // the line it stopped at; -1: the file's end
    long long stopNumber;  // its number in the half
    ReportTally tally;
};

static void ReadSecondHalf(void *data) {
    ReportHalf *half = (ReportHalf *)data;
    const ReportStreams none = {nullptr, false, nullptr};
    Record record;
    RecordReason reason;
    RecordLine line;
    RecordLinesStatus status;
    half->stop = -1;
    while ((status = RecordLinesNext(&half->lines, true, &line)) == RECORD_LINES_LINE) {
        if (TakeLine(line, *half->filter, none, &record, &reason, &half->tally) != nullptr) {
            half->stop = line.offset;
            half->stopNumber = line.number;
            return;
        }
    }
    if (status == RECORD_LINES_ERROR) {
        half->stop = half->lines.offset;
        half->stopNumber = half->lines.number;
    }
}

// The second half's reader, at the first line that starts in the file's
// second half. False when the file is smaller than halvesFrom, or cannot
// be read so (not a regular file, a first line that is torn or too long).
static bool StartSecondHalf(const std::string &path, FILE *file, long long halvesFrom, ReportHalf *half) {
    if (fseek(file, 0, SEEK_END) != 0) return false;
    long long size = ftell(file);
    rewind(file);
    if (size < halvesFrom || size < 2) return false;
    half->file = fopen(path.c_str(), "rb");
    if (half->file == nullptr) return false;
    RecordLine amid;
    if (fseek(half->file, (long)(size / 2), SEEK_SET) == 0 && RecordLinesStart(&half->lines, half->file, size / 2, 1)) {
        // The rest of the line it starts amid is the first half's.
        if (RecordLinesNext(&half->lines, false, &amid) == RECORD_LINES_LINE && amid.kind == RECORD_LINE_WHOLE) {
            half->lines.number = 1;
            return true;
        }
        RecordLinesFinish(&half->lines);
    }
    fclose(half->file);
    return false;
}

struct ReportFirstHalf {
    const std::string *name;
    FILE *file;
    const ReportFilter *filter;
    ReportSpan span;
    ReportTally *tally;
    bool read;
};

static void ReadFirstHalf(void *data) {
    ReportFirstHalf *first = (ReportFirstHalf *)data;
    const ReportStreams none = {nullptr, false, nullptr};
    first->read = ReadLines(*first->name, first->file, *first->filter, none, &first->span, first->tally);
}

// A large file read in two halves at once, when no output takes records
// one at a time in the file's order.
static bool ReadHalves(const std::string &name, FILE *file, const ReportFilter &filter, ReportHalf *half,
                       ReportTally *tally) {
    half->filter = &filter;
    ReportTallyStart(&half->tally);
    ReportFirstHalf first = {&name, file, &filter, ReportSpan{0, 1, half->lines.offset, -1}, tally, true};
    ReportRunBoth(ReadFirstHalf, &first, ReadSecondHalf, half);
    RecordLinesFinish(&half->lines);
    fclose(half->file);
    // A first half that did not end where the second starts (a second half
    // without a line, or a file that changed while read): the second's
    // tally, empty or out of place, is not taken.
    if (!first.read || first.span.untilNumber < 0) return first.read;
    ReportTallyAdd(tally, half->tally);
    if (half->stop < 0) return true;
    ReportSpan rest = {half->stop, first.span.untilNumber + half->stopNumber - 1, -1, -1};
    if (fseek(file, (long)rest.offset, SEEK_SET) != 0) {
        Skip(tally, name, 0, std::string("cannot read: ") + strerror(errno));
        return false;
    }
    return ReadLines(name, file, filter, ReportStreams{nullptr, false, nullptr}, &rest, tally);
}

static bool ReadFile(const std::string &name, FILE *file, const ReportFilter &filter, const ReportStreams &streams,
                     ReportTally *tally) {
    ReportSpan whole = {0, 1, -1, -1};
    return ReadLines(name, file, filter, streams, &whole, tally);
}

static bool ReadPath(const std::string &path, const ReportFilter &filter, const ReportStreams &streams,
                     long long halvesFrom, ReportTally *tally) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        Skip(tally, path, 0, std::string("cannot read: ") + strerror(errno));
        return false;
    }
    ReportHalf half;
    bool oneAtATime = streams.csv != nullptr || streams.junit != nullptr;
    bool read = !oneAtATime && StartSecondHalf(path, file, halvesFrom, &half)
                    ? ReadHalves(path, file, filter, &half, tally)
                    : ReadFile(path, file, filter, streams, tally);
    fclose(file);
    return read;
}

bool ReportReadInput(const std::string &input, const ReportFilter &filter, const ReportStreams &streams,
                     long long halvesFrom, ReportTally *tally) {
    if (input == "-") return ReadFile(input, stdin, filter, streams, tally);
    if (!ReportIsFolder(input)) return ReadPath(input, filter, streams, halvesFrom, tally);
    std::vector<std::string> files;
    if (!ReportListFolder(input, &files)) {
        Skip(tally, input, 0, std::string("cannot read the folder: ") + strerror(errno));
        return false;
    }
    bool read = true;
    for (const std::string &file : files) read &= ReadPath(file, filter, streams, halvesFrom, tally);
    return read;
}
