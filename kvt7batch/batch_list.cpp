// SPDX-License-Identifier: MIT
#include "batch_list.h"

#include <stdlib.h>
#include <string.h>

#include "batch_run.h"
#include "card_search.h"
#include "console.h"
#include "json_string.h"

// Callback for CardListInterfaces, called once per interface path. It grows the array by one slot,
// then stores its own copy of path; it returns 1 when both allocations succeed and 0 when either
// fails.
static int AddPath(void *context, const char *path) {
    BatchCardList *cards = (BatchCardList *)context;
    char **paths = (char **)realloc(cards->paths, (size_t)(cards->count + 1) * sizeof *paths);
    if (paths == NULL) return 0;
    cards->paths = paths;
    size_t size = strlen(path) + 1;
    if ((paths[cards->count] = (char *)malloc(size)) == NULL) return 0;
    memcpy(paths[cards->count++], path, size);
    return 1;
}

// The list starts empty before the card layer fills it, so BatchFreeCards can be called whatever
// CardListInterfaces returns. Its code is passed back unchanged.
int BatchListCards(BatchCardList *cards) {
    cards->paths = NULL;
    cards->count = 0;
    return CardListInterfaces(AddPath, cards);
}

void BatchFreeCards(BatchCardList *cards) {
    for (int i = 0; i < cards->count; i++) free(cards->paths[i]);
    free(cards->paths);
    cards->paths = NULL;
    cards->count = 0;
}

static void ListOne(const char *path, int timeoutMs) {
    // One run is reused by every call; BatchSearch clears it through Prepare each time.
    static BatchCardRun run;
    BatchSearch(path, timeoutMs, &run);
    // The card is released after each search so that the next interface in the list is opened
    // afresh.
    CardRelease();
    TextBuffer line = {};
    TextAppend(&line, path);
    // The line is the path alone unless the search got a non-empty identification, which follows a
    // space as a quoted JSON string.
    if (run.identification != NULL && run.identification[0] != '\0') {
        TextAppend(&line, " ");
        JsonAppendString(&line, run.identification);
    }
    TextAppend(&line, "\n");
    // A buffer marked broken is not written at all.
    if (!line.broken) ConsoleWrite(line.bytes, line.length);
    TextFree(&line);
}

int BatchListInterfaces(int timeoutMs) {
    BatchCardList cards;
    BatchListCards(&cards);
    for (int i = 0; i < cards.count; i++) ListOne(cards.paths[i], timeoutMs);
    BatchFreeCards(&cards);
    return 0;
}
