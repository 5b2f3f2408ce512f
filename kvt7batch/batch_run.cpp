// SPDX-License-Identifier: MIT
#include "batch_run.h"

#include <stdio.h>
#include <string.h>

#include "batch_live.h"
#include "card_search.h"
#include "clock.h"
#include "console.h"

#ifndef KVT7_VERSION
#error "KVT7_VERSION: the project's version, set by the build"
#endif

static const char *Keep(const char *value, char *text, size_t size) {
    snprintf(text, size, "%s", value);
    return text;
}

// The serial of the interface at path; none left from one examined before.
static void TakeSerial(BatchCardRun *run, const char *path) {
    run->serial = BatchSerial(path, run->serialText, sizeof run->serialText) ? run->serialText : NULL;
}

// The socket of the interface at index; none left from one examined before.
static void TakePort(BatchCardRun *run, unsigned index) {
    const char *port;
    run->port = CardInterfacePort(index, &port) == CARD_FETCHED ? Keep(port, run->portText, sizeof run->portText)
                                                                       : NULL;
}

// The observer's context: the run it fills, and the path the search was
// given.
struct Searching {
    BatchCardRun *run;
    const char *path;  // the one interface examined, or NULL
};

// The search tells the card's steps: the last card it examined is the one
// accepted, or the one whose refusal ended the search. With a path named,
// the interface at that path is the only one examined.
static void Observe(void *context, const CardSearchReport *report) {
    const Searching *searching = (const Searching *)context;
    BatchCardRun *run = searching->run;
    if (report->step == CARD_STEP_NOT_A_CARD && searching->path == NULL) return;
    if (report->hardwareId != NULL) run->hardwareId = Keep(report->hardwareId, run->hardwareIdText, sizeof run->hardwareIdText);
    if (report->path != NULL) run->path = Keep(report->path, run->pathText, sizeof run->pathText);
    switch (report->step) {
    case CARD_STEP_NOT_A_CARD:
        run->refusal = BATCH_REFUSED_NOT_A_CARD;
        TakePort(run, report->index);
        break;
    case CARD_STEP_PATH_UNREADABLE: TakePort(run, report->index); break;
    case CARD_STEP_OPEN_FAILED:
        run->refusal = BATCH_REFUSED_OPEN;
        run->openError = (int)report->error;
        TakePort(run, report->index);
        break;
    case CARD_STEP_IDENTIFYING:
        // Read while the card is there (a card pulled out mid-run keeps
        // them), and before its first command, off the exchanges' path.
        TakeSerial(run, report->path);
        TakePort(run, report->index);
        BatchTellLive(run, BATCH_LIVE_TESTING);
        break;
    case CARD_STEP_IDENTIFIED:
        run->refusal = BATCH_REFUSED_TEXT;
        run->identification = Keep(report->text, run->identificationText, sizeof run->identificationText);
        // An empty text after a time-out is silence, not another firmware.
        run->timedOut = report->text[0] == '\0' && report->replyTimedOut;
        break;
    default: break;
    }
}

// A run begins with nothing known: no test run yet, no card found.
static void Prepare(BatchCardRun *run) {
    memset(run, 0, sizeof *run);
    BatchWallClock(run->started);
    run->startMs = ClockMonotonicUs() / 1000;
    BatchHostName(run->host, sizeof run->host);
    run->stoppedAt = -1;
    run->refusal = BATCH_REFUSED_NO_INTERFACE;
    unsigned char random[RECORD_ID_RANDOM_BYTES];
    if (BatchRandomBytes(random, sizeof random)) {
        RecordIdText(random, run->recordIdText);
        run->recordId = run->recordIdText;
    }
    for (BatchTestResult &test : run->tests) {
        test.outcome = SEQUENCE_NOT_RUN;
        test.read = CARD_READ_FAILED;
    }
}

int BatchSearch(const char *path, int timeoutMs, BatchCardRun *run) {
    Prepare(run);
    run->timeoutMs = timeoutMs;
    Searching searching = {run, path};
    const CardSearchSettings settings = {path, timeoutMs, Observe, &searching};
    run->resultCode = CardSearch(&settings).code;
    // An interface named but refused for its ID was never opened: its
    // serial all the same.
    if (run->serial == NULL && path != NULL && run->hardwareId != NULL) TakeSerial(run, path);
    return run->resultCode;
}

// The sequence's hooks, each given the run they fill.
static void Begins(void *run, int test) { ((BatchCardRun *)run)->stoppedAt = test; }

static void Mismatch(void *context, int written, int read) {
    BatchCardRun *run = (BatchCardRun *)context;
    BatchMismatch *m = &run->mismatches[run->mismatchCount++];
    m->written = written;
    m->read = read;
}

static void Ends(void *context, int test, SequenceOutcome outcome, int read) {
    BatchCardRun *run = (BatchCardRun *)context;
    run->tests[test].outcome = outcome;
    run->tests[test].read = read;
}

// A card that lets the time-out pass or fails a transfer ends its run
// there, and so does a signal; kvt7test would go on instead.
static int StopAfter(void *context, int wentThrough) {
    BatchCardRun *run = (BatchCardRun *)context;
    run->signal = BatchInterruption();
    if (run->signal != 0) return 1;
    run->timedOut = !wentThrough && CardReplyTimedOut();
    return !wentThrough;
}

static const SequenceHooks kRecordHooks = {Begins, Mismatch, Ends, StopAfter};

static BatchOutcome RunTests(BatchCardRun *run) {
    switch (RunCardTests(&kRecordHooks, run)) {
    case SEQUENCE_PASS: run->stoppedAt = -1; return BATCH_PASS;
    case SEQUENCE_FAIL: run->stoppedAt = -1; return BATCH_FAIL;
    default: return run->signal != 0 ? BATCH_INTERRUPTED : BATCH_NO_ANSWER;
    }
}

// What a search that accepted no card leaves to the record: the interface
// named keeps its path and what was read of it; the search of every
// interface names no card at all, and only the line tells where it ended.
static BatchOutcome Refused(BatchCardRun *run, const char *path) {
    int silent = run->refusal == BATCH_REFUSED_TEXT && run->timedOut;
    if (path == NULL) {
        run->endedAt = run->path;
        run->path = run->hardwareId = run->serial = run->identification = run->port = NULL;
    } else {
        run->path = Keep(path, run->pathText, sizeof run->pathText);
    }
    return silent ? BATCH_NO_ANSWER : BATCH_REFUSED;
}

// The exit status of one run.
static int Status(const BatchCardRun *run) {
    static const int kStatuses[] = {BATCH_EXIT_PASS, BATCH_EXIT_FAIL, BATCH_EXIT_REFUSED, BATCH_EXIT_NO_ANSWER};
    if (run->outcome == BATCH_INTERRUPTED) return 128 + run->signal;
    return kStatuses[run->outcome];
}

// The line to the operator, then the record: one write each.
static void Report(BatchCardRun *run) {
    BatchWallClock(run->finished);
    run->durationMs = ClockMonotonicUs() / 1000 - run->startMs;
    TextBuffer text = {};
    BatchHumanLine(run, &text);
    if (!text.broken) ConsoleWrite(text.bytes, text.length);
    TextFree(&text);
    BatchRecordJson(run, KVT7_VERSION, &text);
    TextAppend(&text, "\n");
    if (!text.broken) BatchWriteRecord(text.bytes, text.length);
    TextFree(&text);
    // The record first: a reader told of the verdict finds it among them.
    BatchTellLive(run, BATCH_LIVE_DONE);
}

int BatchTestCard(const char *path, int timeoutMs) {
    static BatchCardRun run;
    if (BatchSearch(path, timeoutMs, &run) == CARD_OK) {
        run.outcome = BatchInterruption() != 0 ? BATCH_INTERRUPTED : RunTests(&run);
        run.signal = BatchInterruption();
    } else {
        run.signal = BatchInterruption();
        run.outcome = run.signal != 0 ? BATCH_INTERRUPTED : Refused(&run, path);
    }
    Report(&run);
    // The next card of the same process is opened afresh.
    CardRelease();
    return Status(&run);
}

int BatchReportNoCard(int resultCode) {
    static BatchCardRun run;
    Prepare(&run);
    run.resultCode = resultCode;
    run.outcome = BATCH_REFUSED;
    Report(&run);
    return Status(&run);
}
