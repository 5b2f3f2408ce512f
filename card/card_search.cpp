// SPDX-License-Identifier: MIT
// CardInit's search for the card among the present HID interfaces, and the
// listing of the interfaces that carry its ID, which shares its first half.
#include "card_search.h"

#include <stddef.h>
#include <string.h>

#include "card_rules.h"
#include "card_system.h"

const CardSearchSettings kCardSearchDefaults = {NULL, -1, NULL, NULL};

// One search under way: its settings, and the report on the interface it
// is examining.
struct Search {
    const CardSearchSettings *settings;
    CardSearchReport report;
    CardSearchResult result;
};

static void Tell(CardSearchStep step, Search *search) {
    if (search->settings->observer == NULL) return;
    search->report.step = step;
    search->settings->observer(search->settings->context, &search->report);
}

// A list or path that was not delivered: for want of memory the search
// ends, otherwise the interface is passed over.
static int NotDelivered(CardSearchStep step, CardFetch fetched, Search *search) {
    search->report.fetched = fetched;
    Tell(step, search);
    return fetched == CARD_FETCH_NO_MEMORY ? CARD_NO_MEMORY : CARD_NOT_FOUND;
}

// The first half of an interface's check, the search's and the listing's:
// its first hardware ID must be the card's, then its path is fetched.
// CARD_OK with report->path set, or as NotDelivered says.
static int CarriesCardId(Search *search, char id[CARD_TEXT_SIZE]) {
    CardSearchReport *report = &search->report;
    const char *list;
    size_t size;
    CardFetch fetched = CardInterfaceHardwareIds(report->index, &list, &size);
    if (fetched != CARD_FETCHED) return NotDelivered(CARD_STEP_IDS_UNREADABLE, fetched, search);

    CardFirstHardwareId(list, size, id);
    report->hardwareId = id;
    if (!CardHardwareIdMatches(id)) {
        Tell(CARD_STEP_NOT_A_CARD, search);
        return CARD_NOT_FOUND;
    }

    const char *path;
    fetched = CardInterfacePath(report->index, &path);
    if (fetched != CARD_FETCHED) return NotDelivered(CARD_STEP_PATH_UNREADABLE, fetched, search);
    report->path = path;
    return CARD_OK;
}

// Two opens, for writing then for reading, and not one for both: each asks
// only for the access it needs, so an interface that grants one and not the
// other is refused at that open, and kvt7diag can say which. One read-write
// open would change which cards are accepted and what Erreur=-5 means.
static int OpenBoth(Search *search) {
    static const CardOpenMode kModes[] = {CARD_FOR_WRITING, CARD_FOR_READING};
    CardHandle *const handles[] = {&CardWriteHandle, &CardReadHandle};
    CardSearchReport *report = &search->report;
    for (int i = 0; i < 2; i++) {
        if (CardSystemOpen(report->path, kModes[i], search->settings->replyTimeoutMs, handles[i], &report->error))
            continue;
        report->mode = kModes[i];
        search->result.openError = report->error;
        Tell(CARD_STEP_OPEN_FAILED, search);
        return 0;
    }
    return 1;
}

// The interface at index is the accepted card: CARD_OK. It is not the card
// (or cannot be examined): CARD_NOT_FOUND, and the search goes on. Anything
// else ends the search with that result.
static int ExamineInterface(unsigned index, Search *search) {
    CardSearchReport *report = &search->report;
    memset(report, 0, sizeof *report);
    report->index = index;
    search->result.replyTimedOut = 0;

    char id[CARD_TEXT_SIZE];
    int checked = CarriesCardId(search, id);
    if (checked != CARD_OK) return checked;

    if (!OpenBoth(search)) return CARD_OPEN_FAILED;

    Tell(CARD_STEP_IDENTIFYING, search);
    char text[CARD_TEXT_SIZE];
    CardIdentify(text);
    report->text = text;
    report->accepted = CardIdentificationMatches(text);
    report->replyTimedOut = CardReplyTimedOut();
    search->result.replyTimedOut = report->replyTimedOut;
    Tell(CARD_STEP_IDENTIFIED, search);
    if (report->accepted) return CARD_OK;

    // Another card (or a firmware we do not know) answered: let it go before
    // looking further, so that it is not held open for the rest of the run.
    CardRelease();
    return CARD_NOT_FOUND;
}

// Without a path to examine no path is asked for before the hardware ID
// matched: the search then makes the calls it always made.
static int Searched(unsigned index, const char *only) {
    if (only == NULL) return 1;
    const char *path;
    return CardInterfacePath(index, &path) == CARD_FETCHED && strcmp(path, only) == 0;
}

static int SearchInterfaces(Search *search) {
    for (unsigned index = 0; CardInterfaceExists(index); index++) {
        if (!Searched(index, search->settings->path)) continue;
        int result = ExamineInterface(index, search);
        if (result != CARD_NOT_FOUND) return result;
    }
    return CARD_NOT_FOUND;
}

void CardRelease(void) {
    CardSystemClose(&CardWriteHandle);
    CardSystemClose(&CardReadHandle);
}

CardSearchResult CardSearch(const CardSearchSettings *settings) {
    Search search = {};
    search.settings = settings;
    search.result.code = CARD_NO_SETUP_LIBRARY;
    if (CardInterfacesLoad() != CARD_OK) return search.result;
    CardWriteHandle = CARD_INVALID_HANDLE;
    CardReadHandle = CARD_INVALID_HANDLE;
    CardReplyWaitSet(settings->replyTimeoutMs);
    CardInterfacesBegin();
    search.result.code = SearchInterfaces(&search);
    CardInterfacesEnd();
    return search.result;
}

int CardInit(void) {
    return CardSearch(&kCardSearchDefaults).code;
}

int CardListInterfaces(int (*found)(void *context, const char *path), void *context) {
    if (CardInterfacesLoad() != CARD_OK) return CARD_NO_SETUP_LIBRARY;
    Search search = {};
    search.settings = &kCardSearchDefaults;
    CardInterfacesBegin();
    int result = CARD_OK;
    for (unsigned index = 0; result == CARD_OK && CardInterfaceExists(index); index++) {
        memset(&search.report, 0, sizeof search.report);
        search.report.index = index;
        char id[CARD_TEXT_SIZE];
        int checked = CarriesCardId(&search, id);
        if (checked == CARD_OK) {
            result = found(context, search.report.path) ? CARD_OK : CARD_NO_MEMORY;
        } else if (checked == CARD_NO_MEMORY) {
            result = CARD_NO_MEMORY;
        }
    }
    CardInterfacesEnd();
    return result;
}
