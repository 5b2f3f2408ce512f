// SPDX-License-Identifier: MIT
// What kvt7batch's Windows files share: the record's destination as the
// command line gave it, which each card's process is given too, and whole
// writes on a handle.
#ifndef KVT7_BATCH_CHILDREN_WIN32_H
#define KVT7_BATCH_CHILDREN_WIN32_H

#include <stddef.h>

#include <windows.h>

// NULL: no record; "-": standard output.
extern const char *BatchRecordName;

// Writes all of bytes, carrying on after a write cut short; gives up on a
// write that fails or makes no progress.
void BatchWriteHandle(HANDLE handle, const char *bytes, size_t length);

#endif
