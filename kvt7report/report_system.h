// SPDX-License-Identifier: MIT
// What kvt7report asks of the system, a file per platform
// (report_linux.cpp, report_win32.cpp).
#ifndef KVT7_REPORT_SYSTEM_H
#define KVT7_REPORT_SYSTEM_H

#include <string>
#include <vector>

// The *.jsonl files directly in folder, sorted by name, each as a path that
// starts with folder. False when the folder cannot be read (errno says why).
bool ReportListFolder(const std::string &folder, std::vector<std::string> *files);

// Whether path names a folder.
bool ReportIsFolder(const std::string &path);

// Standard input and output in binary mode: the bytes as they are, offsets
// that are the file's.
void ReportBinaryStandardStreams();

// The local time zone's offset from UTC, in milliseconds, at the instant ms
// (TZ honoured).
long long ReportLocalOffsetMs(long long ms);

// Runs beside(besideData) on a thread of its own while this one runs
// own(ownData), and returns once both are done; the one after the other
// where no thread can be had.
void ReportRunBoth(void (*own)(void *), void *ownData, void (*beside)(void *), void *besideData);

#endif
