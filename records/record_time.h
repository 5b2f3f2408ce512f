// SPDX-License-Identifier: MIT
// The records' instants: UTC, ISO 8601 with milliseconds
// ("2026-12-13T10:00:00.123Z"), and the same as milliseconds since
// 1970-01-01T00:00:00Z, which readers sort, subtract and compare.
#ifndef KVT7_RECORD_TIME_H
#define KVT7_RECORD_TIME_H

#include <stddef.h>

enum { RECORD_TIME_SIZE = 32 };

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction]Z" (the fraction cut to
// milliseconds); false for anything else, a date that does not exist among
// them.
bool RecordTimeParse(const char *text, size_t length, long long *ms);

// Writes ms as the records write it, with three digits of milliseconds
// (years before 0 or after 9999 as 0000 or 9999).
void RecordTimeFormat(long long ms, char text[RECORD_TIME_SIZE]);

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, and
// back.
long long RecordDaysFromCivil(int year, int month, int day);
void RecordCivilFromDays(long long days, int *year, int *month, int *day);

#endif
