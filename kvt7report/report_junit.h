// SPDX-License-Identifier: MIT
// --junit: JUnit XML as CI servers read it. A testsuite per record, named
// by its station, socket (or path) and start; a testcase per test, with a
// failure for a failed test (the values), an error where the card stopped
// answering, skipped for a test not run; a card with no tests (refused,
// silent or interrupted at the identification) has one testcase, its
// identification.
#ifndef KVT7_REPORT_JUNIT_H
#define KVT7_REPORT_JUNIT_H

#include <stdio.h>

#include "record.h"

void ReportJunitStart(FILE *junit);
void ReportJunitRecord(FILE *junit, const Record &record);
void ReportJunitEnd(FILE *junit);

#endif
