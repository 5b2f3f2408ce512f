// SPDX-License-Identifier: MIT
// The inputs read: files, folders (their *.jsonl files) and standard input,
// line by line; each record within the filters counted and written at once
// to the outputs that take one record at a time (CSV, JUnit); each line or
// file that cannot be taken counted as skipped and named on standard error.
#ifndef KVT7_REPORT_READ_H
#define KVT7_REPORT_READ_H

#include <stdio.h>

#include <string>

#include "report_filter.h"
#include "report_tally.h"

// The outputs written record by record: null when not asked.
struct ReportStreams {
    FILE *csv;
    bool csvFrench;
    FILE *junit;
};

// A file of at least this many bytes is read in two halves at once, on two
// threads, when no output takes the records one at a time in their order
// (CSV, JUnit): what it counts and names is the same.
enum { REPORT_HALVES_FROM = 8 << 20 };

// Reads one input as given on the command line ("-": standard input); a
// file of at least halvesFrom bytes in two halves at once. False when it,
// or a file in it, could not be read.
bool ReportReadInput(const std::string &input, const ReportFilter &filter, const ReportStreams &streams,
                     long long halvesFrom, ReportTally *tally);

#endif
