// SPDX-License-Identifier: MIT
// Which records the report takes: --since, --until, --host, --port.
#ifndef KVT7_REPORT_FILTER_H
#define KVT7_REPORT_FILTER_H

#include <string>
#include <vector>

#include "record.h"

struct ReportFilter {
    bool hasSince, hasUntil;
    long long sinceMs, untilMs;      // since <= started < until
    std::vector<std::string> hosts;  // any of them; none: every host
    std::vector<std::string> ports;  // any of them; none: every record, with a port or not
};

// An instant as --since and --until take it: "YYYY-MM-DD", or with a time
// "YYYY-MM-DDTHH:MM[:SS]" (a blank for the T); in local time, unless it
// ends with "Z" or "+HH:MM" / "-HH:MM". A date alone is its day's start,
// or with endOfDay (--until) the next day's start, so that the day is in.
bool ReportParseInstant(const char *text, bool endOfDay, long long *ms);

bool ReportFilterKeeps(const ReportFilter &filter, const Record &record);

#endif
