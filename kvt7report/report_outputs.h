// SPDX-License-Identifier: MIT
// What the outputs share: texts made safe for each format, and the tests'
// and outcomes' names as the report shows them.
#ifndef KVT7_REPORT_OUTPUTS_H
#define KVT7_REPORT_OUTPUTS_H

#include <string>

#include "record.h"

// text with each byte that is not part of well-formed UTF-8 taken as
// Latin-1 (as kvt7batch escapes them), so that any file name can go into
// a UTF-8 document.
std::string ReportUtf8(const std::string &text);

// text for XML and HTML: UTF-8, the markup characters as entities, and the
// control characters XML forbids as U+FFFD.
std::string ReportXmlEscaped(const std::string &text);

// A test's address as the tools write it: "0x20".
std::string ReportAddress(int address);

// A yield as a percentage with one decimal, "87.5 %" ("-" without unit),
// with a decimal comma where french.
std::string ReportPercent(double yield, bool french);

// A duration in milliseconds, with its half where a median has one:
// "812", "812,5" (french) or "812.5".
std::string ReportMilliseconds(double ms, bool french);

// The failed tests of a record, "0x00 0x20", and the test at which the card
// stopped answering, "0x01", or "".
std::string ReportFailedTests(const Record &record);
std::string ReportStoppedAt(const Record &record);

#endif
