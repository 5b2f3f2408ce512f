// SPDX-License-Identifier: MIT
// Several cards at once: one process per card. The card handles are
// process-wide, as the card layer has them, so a process of its own gives
// each card its own pair and its own time-out, and one card that hangs or
// crashes holds up no other. Which cards get a process, the order their
// results go out in and how their statuses combine are the same everywhere
// (batch_several.cpp); starting a process and taking its results are the
// platform's (batch_several_linux.cpp, batch_several_win32.cpp).
#ifndef KVT7_BATCH_SEVERAL_H
#define KVT7_BATCH_SEVERAL_H

#include "batch_options.h"

// Tests the card at each path in a process of its own, all at the same
// time, and returns the highest of their statuses. A card whose process
// cannot be started, or any card left once a signal has come, is tested
// in this process after the others: a signal then gives it its
// interrupted record. options: the time-out and record of the run.
int BatchRunSeveral(const char *const *paths, int count, const BatchOptions *options);

// The platform's part. Starts the process that tests the card at path as
// `kvt7batch --device PATH` would, with the run's time-out and record;
// returns 0 when it could not be started.
int BatchStartChild(const char *path, const BatchOptions *options);
// Passes on what the child started in place number child wrote for this
// process to pass on, waits for its end and returns its exit status.
int BatchFinishChild(int child, const BatchOptions *options);

#endif
