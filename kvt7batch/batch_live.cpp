// SPDX-License-Identifier: MIT
#include "batch_live.h"

#include <stdio.h>
#include <string.h>

#include "json_string.h"

// The object is built field by field, with "port" first. Verdict and reason share one TextBuffer,
// freed between the two. A buffer left with no bytes gives an empty string, so both fields hold
// text.
void BatchLiveJson(const BatchCardRun *run, BatchLiveState state, long pid, TextBuffer *json) {
    TextAppend(json, "{\"port\":");
    JsonAppendStringOrNull(json, run->port);
    JsonField(json, "path", run->path);
    JsonIntField(json, "pid", pid);
    JsonField(json, "started", run->started);
    JsonField(json, "record_id", run->recordId);
    JsonField(json, "state", state == BATCH_LIVE_TESTING ? "testing" : "done");
    if (state == BATCH_LIVE_DONE) {
        JsonField(json, "finished", run->finished);
        JsonField(json, "outcome", BatchOutcomeName(run->outcome));
        JsonIntField(json, "result_code", run->resultCode);
        TextBuffer text = {};
        BatchVerdict(run, &text);
        JsonField(json, "verdict", text.bytes != NULL ? text.bytes : "");
        TextFree(&text);
        BatchVerdictReason(run, &text);
        JsonField(json, "reason", text.bytes != NULL ? text.bytes : "");
        TextFree(&text);
    }
    TextAppend(json, "}");
}

// A socket's name is the system's ("1-2.3", no slash); a node's is the last
// part of its path.
const char *BatchLiveName(const BatchCardRun *run, char *name, size_t size) {
    // The socket name comes first. Without it, the node's name is the part of the path after its
    // last slash: "/dev/hidraw3" gives "hidraw3".
    const char *base = run->port;
    if (base == NULL && run->path != NULL) {
        base = strrchr(run->path, '/');
        base = base != NULL ? base + 1 : run->path;
    }
    // The name is refused when it is empty, starts with '.' or holds a '/'. This keeps the file a
    // plain, visible entry directly inside the live folder.
    if (base == NULL || base[0] == '\0' || base[0] == '.' || strchr(base, '/') != NULL) return NULL;
    int length = snprintf(name, size, "%s.json", base);
    // snprintf returns the full length it wanted, so a length equal to or above size means the
    // name was cut. That case gives NULL rather than a shortened name.
    return length > 0 && (size_t)length < size ? name : NULL;
}

void BatchTellLive(const BatchCardRun *run, BatchLiveState state) {
    if (!BatchLiveOn()) return;
    // The buffer holds 264 bytes: a port text of up to 255 characters plus ".json" and the
    // terminator. A longer node name makes BatchLiveName return NULL and nothing is written.
    char name[BATCH_PORT_SIZE + 8];
    if (BatchLiveName(run, name, sizeof name) == NULL) return;
    TextBuffer json = {};
    BatchLiveJson(run, state, BatchProcessId(), &json);
    TextAppend(&json, "\n");
    // The newline is added before the check, so the file is written, newline included, only when
    // the whole object was built.
    if (!json.broken) BatchWriteLive(name, json.bytes, json.length);
    TextFree(&json);
}
