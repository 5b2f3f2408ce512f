// SPDX-License-Identifier: MIT
#include "batch_several.h"

#include "batch_run.h"
#include "batch_system.h"

int BatchRunSeveral(const char *const *paths, int count, const BatchOptions *options) {
    static int untested[BATCH_MAX_DEVICES];
    int started = 0, untestedCount = 0;
    for (int i = 0; i < count; i++) {
        if (BatchInterruption() == 0 && BatchStartChild(paths[i], options)) {
            started++;
        } else {
            untested[untestedCount++] = i;
        }
    }
    // What the children hand on goes out in the order of the paths,
    // whichever card ends first.
    int highest = 0;
    for (int child = 0; child < started; child++) {
        int status = BatchFinishChild(child, options);
        if (status > highest) highest = status;
    }
    for (int i = 0; i < untestedCount; i++) {
        int status = BatchTestCard(paths[untested[i]], options->timeoutMs);
        if (status > highest) highest = status;
    }
    return highest;
}
