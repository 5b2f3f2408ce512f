// SPDX-License-Identifier: MIT
#include "batch_list.h"

#include <stdlib.h>
#include <string.h>

#include "batch_run.h"
#include "card_rules.h"
#include "card_system.h"
#include "console.h"

static int AddPath(BatchCardList *cards, const char *path) {
    char **paths = (char **)realloc(cards->paths, (size_t)(cards->count + 1) * sizeof *paths);
    if (paths == NULL) return 0;
    cards->paths = paths;
    size_t size = strlen(path) + 1;
    if ((paths[cards->count] = (char *)malloc(size)) == NULL) return 0;
    memcpy(paths[cards->count++], path, size);
    return 1;
}

// The interface at index carries the card's ID: its path is added.
static int ListInterface(unsigned index, BatchCardList *cards) {
    const char *list, *path;
    size_t size;
    CardFetch fetched = CardSetupHardwareIds(index, &list, &size);
    if (fetched == CARD_FETCH_NO_MEMORY) return CARD_NO_MEMORY;
    if (fetched != CARD_FETCHED) return CARD_OK;
    char id[CARD_TEXT_SIZE];
    CardFirstHardwareId(list, size, id);
    if (!CardHardwareIdMatches(id)) return CARD_OK;
    fetched = CardSetupInterfacePath(index, &path);
    if (fetched == CARD_FETCH_NO_MEMORY) return CARD_NO_MEMORY;
    if (fetched != CARD_FETCHED) return CARD_OK;
    return AddPath(cards, path) ? CARD_OK : CARD_NO_MEMORY;
}

int BatchListCards(BatchCardList *cards) {
    cards->paths = NULL;
    cards->count = 0;
    if (CardSetupLoad() != CARD_OK) return CARD_NO_SETUP_LIBRARY;
    CardSetupBegin();
    int result = CARD_OK;
    for (unsigned index = 0; result == CARD_OK && CardSetupInterfaceExists(index); index++) {
        result = ListInterface(index, cards);
    }
    CardSetupEnd();
    return result;
}

void BatchFreeCards(BatchCardList *cards) {
    for (int i = 0; i < cards->count; i++) free(cards->paths[i]);
    free(cards->paths);
    cards->paths = NULL;
    cards->count = 0;
}

static void ListOne(const char *path) {
    static BatchCardRun run;
    BatchSearch(path, &run);
    CardRelease();
    JsonText line = {};
    JsonAppend(&line, path);
    if (run.identification != NULL && run.identification[0] != '\0') {
        JsonAppend(&line, " ");
        JsonAppendString(&line, run.identification);
    }
    JsonAppend(&line, "\n");
    if (!line.broken) ConsoleWrite(line.bytes, line.length);
    JsonFree(&line);
}

int BatchListInterfaces(void) {
    BatchCardList cards;
    BatchListCards(&cards);
    for (int i = 0; i < cards.count; i++) ListOne(cards.paths[i]);
    BatchFreeCards(&cards);
    return 0;
}
