// SPDX-License-Identifier: MIT
// kvt7report's command line:
//   kvt7report [OPTION]... [FILE|FOLDER|-]...
// Each option with a value takes it as the next argument or after "=";
// "--" ends the options.
#ifndef KVT7_REPORT_OPTIONS_H
#define KVT7_REPORT_OPTIONS_H

#include <string>
#include <vector>

#include "report_filter.h"

// The exit statuses (sysexits.h's numbers for the errors).
enum {
    REPORT_EXIT_MADE = 0,
    REPORT_EXIT_NO_RECORD = 1,
    REPORT_EXIT_USAGE = 64,
    REPORT_EXIT_NO_INPUT = 66,
    REPORT_EXIT_CANNOT_CREATE = 73,
};

struct ReportOptions {
    std::vector<std::string> inputs;  // "-": standard input; none given: standard input
    // An output's file, "-" for standard output, or empty when not asked.
    std::string json, csv, junit, html;
    bool csvFrench;  // ';' and a byte-order mark, for a spreadsheet set to French
    ReportFilter filter;
    bool help, version;
};

// Fills options from argv. True, or false with the reason, one line in
// French without its newline, in *error.
bool ReportParseOptions(int argc, char **argv, ReportOptions *options, std::string *error);

#endif
