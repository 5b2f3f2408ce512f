// SPDX-License-Identifier: MIT
// What kvt7batch asks of the system beyond the card layer and system/: the
// wall clock, the host's name, the card's serial number, the record's destination and the
// signals that end a run. batch_linux.cpp, batch_win32.cpp.
#ifndef KVT7_BATCH_SYSTEM_H
#define KVT7_BATCH_SYSTEM_H

#include <stddef.h>

enum { BATCH_TIME_SIZE = 32 };

// Now, in UTC, ISO 8601 with milliseconds ("2026-12-13T10:00:00.123Z").
// Durations are on system/'s monotonic clock (clock.h).
void BatchWallClock(char text[BATCH_TIME_SIZE]);

// The machine's name; empty when it has none.
void BatchHostName(char *name, size_t size);

// Fills bytes with count bytes from the system's random source (getrandom
// on Linux, RtlGenRandom on Windows). Returns 0 when it gives none.
int BatchRandomBytes(unsigned char *bytes, size_t count);

// The serial number the system reports for the card at path. Returns 0
// when it reports none.
int BatchSerial(const char *path, char *serial, size_t size);

// The interface that --device names, in the form the search lists it: on
// Linux a link to the node (a udev symlink) is followed to /dev/hidrawN;
// elsewhere, or when it cannot be followed, the path as given.
const char *BatchInterfacePath(const char *given);

// Opens the record's destination: a file, opened for appending (created
// when missing), or "-", standard output, which then leaves the human lines
// to standard error. NULL: no record. Returns 0, with the system's reason in
// error, when the file cannot be opened.
int BatchOpenRecord(const char *record, char *error, size_t size);
// Writes a whole record line with one write, so that lines written by
// several processes at once never mix. Nothing without a record.
void BatchWriteRecord(const char *line, size_t length);

// The live state of each socket (--live): a folder where each run keeps
// one small file, named after the card's socket, replaced whole (written
// aside, then renamed over it) so that a reader never sees half of one.
// NULL: none, and nothing is written. Returns 0, with the reason in error,
// when the folder cannot be used (or, on Windows, at all).
int BatchOpenLive(const char *folder, char *error, size_t size);
// Nonzero once a folder is open.
int BatchLiveOn(void);
// Replaces the file name (a socket, or a node's name) with text.
void BatchWriteLive(const char *name, const char *text, size_t length);
// This process's number, for a reader to tell a run that died.
long BatchProcessId(void);

// SIGINT and SIGTERM (Ctrl+C and Ctrl+Break on Windows) end the run at the
// next exchange, or at once inside a wait for a reply: the front end asks
// BatchInterruption (0, or the signal's number) after each exchange.
void BatchCatchSignals(void);
int BatchInterruption(void);
// Ends the process as the signal it was interrupted by would (128 + its
// number to the shell); returns when there was none.
void BatchEndByInterruption(void);

#endif
