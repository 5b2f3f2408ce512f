// SPDX-License-Identifier: MIT
#include "report_filter.h"

#include <string.h>
#include <time.h>

#include <algorithm>

#include "record_time.h"

// Reads exactly digits decimal digits, with no sign or blanks allowed. It fails at the first
// non-digit, including a terminating nul, so a short string fails before anything past its end is
// read.
static bool Number(const char *text, int digits, int *value) {
    *value = 0;
    for (int i = 0; i < digits; i++) {
        if (text[i] < '0' || text[i] > '9') return false;
        *value = *value * 10 + (text[i] - '0');
    }
    return true;
}

// The local time given, as the C library's zone (TZ) puts it in UTC.
static bool LocalToUtcMs(int year, int month, int day, int hour, int minute, int second, long long *ms) {
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A value of -1 lets mktime decide whether summer time applies on that day. mktime returning
    // -1 is taken as failure.
    local.tm_isdst = -1;
    time_t seconds = mktime(&local);
    if (seconds == (time_t)-1) return false;
    *ms = (long long)seconds * 1000;
    return true;
}

bool ReportParseInstant(const char *text, bool endOfDay, long long *ms) {
    int year, month, day, hour = 0, minute = 0, second = 0;
    size_t length = strlen(text);
    // Dashes must sit at offsets 4 and 7. The month is range-checked here, and the day is checked
    // only up to 31.
    if (length < 10 || text[4] != '-' || text[7] != '-' || !Number(text, 4, &year) || !Number(text + 5, 2, &month) ||
        !Number(text + 8, 2, &day) || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    // The day must exist: it comes back the same from the calendar.
    int y, m, d;
    RecordCivilFromDays(RecordDaysFromCivil(year, month, day), &y, &m, &d);
    if (d != day) return false;
    const char *rest = text + 10;
    bool timeGiven = *rest != '\0';
    if (timeGiven) {
        // The time is a T or a blank, then HH:MM. Seconds are read only when a colon follows the
        // minutes.
        if ((*rest != 'T' && *rest != ' ') || strlen(rest) < 6 || rest[3] != ':' || !Number(rest + 1, 2, &hour) ||
            !Number(rest + 4, 2, &minute) || hour > 23 || minute > 59)
            return false;
        rest += 6;
        if (*rest == ':') {
            if (!Number(rest + 1, 2, &second) || second > 59) return false;
            rest += 3;
        }
    }
    // Only a date without a time moves to the next day's start. A time given with --until is taken
    // as it stands.
    if (!timeGiven && endOfDay) {
        RecordCivilFromDays(RecordDaysFromCivil(year, month, day) + 1, &year, &month, &day);
    }
    // utcMs reads the fields as UTC and is used only for Z and explicit offsets. A bare local time
    // goes through mktime instead.
    long long utcMs = (RecordDaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second) * 1000LL;
    if (*rest == '\0') return LocalToUtcMs(year, month, day, hour, minute, second, ms);
    if (strcmp(rest, "Z") == 0) {
        *ms = utcMs;
        return true;
    }
    int offsetHours, offsetMinutes;
    // Anything left after the time other than Z or an exact +HH:MM or -HH:MM makes the whole text
    // invalid, a trailing blank included.
    if ((rest[0] != '+' && rest[0] != '-') || strlen(rest) != 6 || rest[3] != ':' || !Number(rest + 1, 2, &offsetHours) ||
        !Number(rest + 4, 2, &offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
        return false;
    // +02:00 gives 7200000 ms. It is subtracted, because a clock ahead of UTC shows a later hour
    // for the same instant.
    long long offsetMs = (offsetHours * 60 + offsetMinutes) * 60000LL;
    *ms = rest[0] == '+' ? utcMs - offsetMs : utcMs + offsetMs;
    return true;
}

static bool Among(const std::vector<std::string> &names, const std::string &name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// since is inclusive and until exclusive, so an --until date moved to the next day's start keeps
// every record of that day. Hosts and ports match exactly, case included. A port filter drops
// records with no port.
bool ReportFilterKeeps(const ReportFilter &filter, const Record &record) {
    if (filter.hasSince && record.startedMs < filter.sinceMs) return false;
    if (filter.hasUntil && record.startedMs >= filter.untilMs) return false;
    if (!filter.hosts.empty() && !Among(filter.hosts, record.host)) return false;
    if (!filter.ports.empty() && (record.port.null || !Among(filter.ports, record.port.text))) return false;
    return true;
}
