// CardInit: the search for the card among the present HID interfaces.
#include "card_rules.h"
#include "card_system.h"

// The interface at index is the accepted card: CARD_OK. It is not the card
// (or cannot be examined): CARD_NOT_FOUND, and the search goes on. Anything
// else ends the search with that result.
static int ExamineInterface(unsigned index) {
    const char *list;
    size_t size;
    CardFetch fetched = CardSetupHardwareIds(index, &list, &size);
    if (fetched == CARD_FETCH_NO_MEMORY) return CARD_NO_MEMORY;
    if (fetched != CARD_FETCHED) return CARD_NOT_FOUND;

    char id[CARD_TEXT_SIZE];
    CardFirstHardwareId(list, size, id);
    if (!CardHardwareIdMatches(id)) return CARD_NOT_FOUND;

    const char *path;
    fetched = CardSetupInterfacePath(index, &path);
    if (fetched == CARD_FETCH_NO_MEMORY) return CARD_NO_MEMORY;
    if (fetched != CARD_FETCHED) return CARD_NOT_FOUND;

    if (!CardSystemOpen(path, CARD_FOR_WRITING, &CardWriteHandle)) return CARD_OPEN_FAILED;
    if (!CardSystemOpen(path, CARD_FOR_READING, &CardReadHandle)) return CARD_OPEN_FAILED;

    char text[CARD_TEXT_SIZE];
    CardIdentify(text);
    if (CardIdentificationMatches(text)) return CARD_OK;

    // Another card (or a firmware we do not know) answered: let it go before
    // looking further, so that it is not held open for the rest of the run.
    CardSystemClose(&CardWriteHandle);
    CardSystemClose(&CardReadHandle);
    return CARD_NOT_FOUND;
}

static int SearchInterfaces(void) {
    for (unsigned index = 0; CardSetupInterfaceExists(index); index++) {
        int result = ExamineInterface(index);
        if (result != CARD_NOT_FOUND) return result;
    }
    return CARD_NOT_FOUND;
}

int CardInit(void) {
    if (CardSetupLoad() != CARD_OK) return CARD_NO_SETUP_LIBRARY;
    CardWriteHandle = CARD_INVALID_HANDLE;
    CardReadHandle = CARD_INVALID_HANDLE;
    CardSetupBegin();
    int result = SearchInterfaces();
    CardSetupEnd();
    return result;
}
