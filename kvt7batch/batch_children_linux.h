// SPDX-License-Identifier: MIT
// What kvt7batch's Linux files share: the record's descriptor and the
// processes that test one card each.
#ifndef KVT7_BATCH_CHILDREN_LINUX_H
#define KVT7_BATCH_CHILDREN_LINUX_H

#include <signal.h>
#include <sys/types.h>

#include "batch_options.h"

// Where records go (-1: nowhere), and whether that is standard output: the
// run's record, opened once (BatchOpenRecord), which each child inherits.
extern int BatchRecordFd;
extern int BatchRecordIsOutput;

// The children testing a card each: process-wide for OnSignal
// (batch_linux.cpp), which passes a signal caught on to them.
extern pid_t BatchChildren[BATCH_MAX_DEVICES];
extern volatile sig_atomic_t BatchChildCount;

#endif
