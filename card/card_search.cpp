// SPDX-License-Identifier: MIT
// CardInit: the search for the card among the present HID interfaces.
#include <stddef.h>
#include <string.h>

#include "card_observer.h"
#include "card_rules.h"
#include "card_system.h"

CardSearchObserverFunction CardSearchObserver = NULL;
CardSystemError CardOpenError = 0;
const char *CardSearchPath = NULL;

static void Tell(CardSearchStep step, CardSearchReport *report) {
    if (CardSearchObserver == NULL) return;
    report->step = step;
    CardSearchObserver(report);
}

// A list or path that was not delivered: for want of memory the search
// ends, otherwise the interface is passed over.
static int NotDelivered(CardSearchStep step, CardFetch fetched, CardSearchReport *report) {
    report->fetched = fetched;
    Tell(step, report);
    return fetched == CARD_FETCH_NO_MEMORY ? CARD_NO_MEMORY : CARD_NOT_FOUND;
}

// Two opens, for writing then for reading, and not one for both: each asks
// only for the access it needs, so an interface that grants one and not the
// other is refused at that open, and kvt7diag can say which. One read-write
// open would change which cards are accepted and what Erreur=-5 means.
static int OpenBoth(const char *path, CardSearchReport *report) {
    static const CardOpenMode kModes[] = {CARD_FOR_WRITING, CARD_FOR_READING};
    CardHandle *const handles[] = {&CardWriteHandle, &CardReadHandle};
    for (int i = 0; i < 2; i++) {
        if (CardSystemOpen(path, kModes[i], handles[i])) continue;
        report->mode = kModes[i];
        report->error = CardOpenError;
        Tell(CARD_STEP_OPEN_FAILED, report);
        return 0;
    }
    return 1;
}

// The interface at index is the accepted card: CARD_OK. It is not the card
// (or cannot be examined): CARD_NOT_FOUND, and the search goes on. Anything
// else ends the search with that result.
static int ExamineInterface(unsigned index) {
    CardSearchReport report = {};
    report.index = index;

    const char *list;
    size_t size;
    CardFetch fetched = CardSetupHardwareIds(index, &list, &size);
    if (fetched != CARD_FETCHED) return NotDelivered(CARD_STEP_IDS_UNREADABLE, fetched, &report);

    char id[CARD_TEXT_SIZE];
    CardFirstHardwareId(list, size, id);
    report.hardwareId = id;
    if (!CardHardwareIdMatches(id)) {
        Tell(CARD_STEP_NOT_A_CARD, &report);
        return CARD_NOT_FOUND;
    }

    const char *path;
    fetched = CardSetupInterfacePath(index, &path);
    if (fetched != CARD_FETCHED) return NotDelivered(CARD_STEP_PATH_UNREADABLE, fetched, &report);
    report.path = path;

    if (!OpenBoth(path, &report)) return CARD_OPEN_FAILED;

    Tell(CARD_STEP_IDENTIFYING, &report);
    char text[CARD_TEXT_SIZE];
    CardIdentify(text);
    report.text = text;
    report.accepted = CardIdentificationMatches(text);
    Tell(CARD_STEP_IDENTIFIED, &report);
    if (report.accepted) return CARD_OK;

    // Another card (or a firmware we do not know) answered: let it go before
    // looking further, so that it is not held open for the rest of the run.
    CardRelease();
    return CARD_NOT_FOUND;
}

// Without CardSearchPath no path is asked for before the hardware ID
// matched: the search then makes the calls it always made.
static int Searched(unsigned index) {
    if (CardSearchPath == NULL) return 1;
    const char *path;
    return CardSetupInterfacePath(index, &path) == CARD_FETCHED && strcmp(path, CardSearchPath) == 0;
}

static int SearchInterfaces(void) {
    for (unsigned index = 0; CardSetupInterfaceExists(index); index++) {
        if (!Searched(index)) continue;
        int result = ExamineInterface(index);
        if (result != CARD_NOT_FOUND) return result;
    }
    return CARD_NOT_FOUND;
}

void CardRelease(void) {
    CardSystemClose(&CardWriteHandle);
    CardSystemClose(&CardReadHandle);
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
