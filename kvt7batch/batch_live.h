// SPDX-License-Identifier: MIT
// The live state of a socket, for the station's screen (kvt7watch): from
// the moment the card is opened, that it is being tested; at the end, its
// verdict. One small JSON object per socket, in the folder --live names,
// in a file named after the socket ("1-2.3.json"), or after the card's
// node when the system names no socket ("hidraw3.json").
#ifndef KVT7_BATCH_LIVE_H
#define KVT7_BATCH_LIVE_H

#include "batch_record.h"

enum BatchLiveState { BATCH_LIVE_TESTING, BATCH_LIVE_DONE };

// The file's text: {"port","path","pid","started","record_id","state"}
// and, once done, "finished", "outcome", "result_code", the line's
// "verdict" and its first "reason". No newline.
void BatchLiveJson(const BatchCardRun *run, BatchLiveState state, long pid, TextBuffer *json);

// The file's name for run, or NULL when it has neither socket nor node.
const char *BatchLiveName(const BatchCardRun *run, char *name, size_t size);

// Replaces run's file with its state; nothing without --live.
void BatchTellLive(const BatchCardRun *run, BatchLiveState state);

#endif
