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

static void TakeLine(const std::string &file, const RecordLine &line, const ReportFilter &filter,
                     const ReportStreams &streams, Record *record, ReportTally *tally) {
    if (line.kind == RECORD_LINE_TOO_LONG) return Skip(tally, file, line.number, "line too long");
    // A blank line holds no record: nothing to count.
    if (line.kind == RECORD_LINE_WHOLE && line.length == 0) return;
    // A last line without its newline that is a whole record lost nothing
    // (a file written by hand): it is taken.
    RecordReason reason;
    if (!RecordParse(line.bytes, line.length, record, &reason)) {
        const char *why = line.kind == RECORD_LINE_TORN ? "torn last line" : reason.text;
        return Skip(tally, file, line.number, why);
    }
    if (!ReportFilterKeeps(filter, *record)) {
        tally->filteredOut++;
        return;
    }
    ReportTallyRecord(tally, *record);
    if (streams.csv != nullptr) ReportCsvRow(streams.csv, streams.csvFrench, *record);
    if (streams.junit != nullptr) ReportJunitRecord(streams.junit, *record);
}

static bool ReadFile(const std::string &name, FILE *file, const ReportFilter &filter, const ReportStreams &streams,
                     ReportTally *tally) {
    RecordLines lines;
    if (!RecordLinesStart(&lines, file, 0, 0)) {
        Skip(tally, name, 0, "out of memory");
        return true;
    }
    // One Record for every line: its strings keep their room.
    Record record;
    RecordLine line;
    RecordLinesStatus status;
    while ((status = RecordLinesNext(&lines, true, &line)) == RECORD_LINES_LINE)
        TakeLine(name, line, filter, streams, &record, tally);
    RecordLinesFinish(&lines);
    if (status == RECORD_LINES_ERROR) {
        Skip(tally, name, 0, std::string("cannot read: ") + strerror(errno));
        return false;
    }
    return true;
}

static bool ReadPath(const std::string &path, const ReportFilter &filter, const ReportStreams &streams,
                     ReportTally *tally) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        Skip(tally, path, 0, std::string("cannot read: ") + strerror(errno));
        return false;
    }
    bool read = ReadFile(path, file, filter, streams, tally);
    fclose(file);
    return read;
}

bool ReportReadInput(const std::string &input, const ReportFilter &filter, const ReportStreams &streams,
                     ReportTally *tally) {
    if (input == "-") return ReadFile(input, stdin, filter, streams, tally);
    if (!ReportIsFolder(input)) return ReadPath(input, filter, streams, tally);
    std::vector<std::string> files;
    if (!ReportListFolder(input, &files)) {
        Skip(tally, input, 0, std::string("cannot read the folder: ") + strerror(errno));
        return false;
    }
    bool read = true;
    for (const std::string &file : files) read &= ReadPath(file, filter, streams, tally);
    return read;
}
