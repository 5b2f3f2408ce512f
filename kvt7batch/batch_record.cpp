// SPDX-License-Identifier: MIT
#include "batch_record.h"

#include <stdio.h>

#include "json_string.h"

// The outcome indexes the table directly, in the order of the BatchOutcome enum.
const char *BatchOutcomeName(BatchOutcome outcome) {
    static const char *const kNames[] = {"pass", "fail", "refused", "no-answer", "interrupted"};
    return kNames[outcome];
}

// A test cut short by a signal did not run to its end: not-run, as those
// after it; only a card's silence makes a test no-answer.
static const char *TestOutcomeName(const BatchCardRun *run, SequenceOutcome outcome) {
    static const char *const kNames[] = {"pass", "fail", "no-answer", "not-run"};
    if (outcome == SEQUENCE_NO_ANSWER && run->outcome == BATCH_INTERRUPTED) return "not-run";
    return kNames[outcome];
}

static void WriteReadTestJson(const BatchCardRun *run, TextBuffer *json) {
    // The write-read test has no single expected value: it reports address 0, expected null, and
    // each mismatch as a written/read pair.
    TextAppend(json, "{\"address\":0,\"expected\":null,\"outcome\":\"");
    TextAppend(json, TestOutcomeName(run, run->tests[SEQUENCE_WRITE_READ].outcome));
    TextAppend(json, "\",\"mismatches\":[");
    for (int m = 0; m < run->mismatchCount; m++) {
        TextAppend(json, m == 0 ? "{\"written\":" : ",{\"written\":");
        TextAppendInt(json, run->mismatches[m].written);
        TextAppend(json, ",\"read\":");
        TextAppendInt(json, run->mismatches[m].read);
        TextAppend(json, "}");
    }
    TextAppend(json, "]}");
}

static void FixedReadJson(const BatchCardRun *run, int test, TextBuffer *json) {
    TextAppend(json, ",{\"address\":");
    TextAppendInt(json, kSequenceTests[test].address);
    JsonIntField(json, "expected", kSequenceTests[test].expected);
    TextAppend(json, ",\"read\":");
    // CARD_READ_FAILED is what Prepare puts in every test before it runs, so a read that never got
    // a value shows as null.
    if (run->tests[test].read == CARD_READ_FAILED) {
        TextAppend(json, "null");
    } else {
        TextAppendInt(json, run->tests[test].read);
    }
    JsonField(json, "outcome", TestOutcomeName(run, run->tests[test].outcome));
    TextAppend(json, "}");
}

void BatchRecordJson(const BatchCardRun *run, const char *version, TextBuffer *json) {
    TextAppend(json, "{\"tool\":\"kvt7batch\"");
    JsonField(json, "version", version);
    JsonField(json, "host", run->host);
    JsonField(json, "started", run->started);
    JsonField(json, "finished", run->finished);
    JsonIntField(json, "duration_ms", run->durationMs);
    JsonField(json, "path", run->path);
    JsonField(json, "hardware_id", run->hardwareId);
    JsonField(json, "serial", run->serial);
    JsonField(json, "identification", run->identification);
    JsonIntField(json, "result_code", run->resultCode);
    JsonField(json, "outcome", BatchOutcomeName(run->outcome));
    TextAppend(json, ",\"tests\":[");
    // The tests array is filled only when the search accepted the card; otherwise the record holds
    // "tests":[].
    if (run->resultCode == CARD_OK) {
        WriteReadTestJson(run, json);
        // Index 0 is the write-read test, and indexes from 1 are the fixed reads.
        for (int test = 1; test < SEQUENCE_TEST_COUNT; test++) FixedReadJson(run, test, json);
    }
    TextAppend(json, "]");
    JsonField(json, "port", run->port);
    JsonField(json, "record_id", run->recordId);
    TextAppend(json, "}");
}

// Formats at most two ints into 160 bytes. Callers that need one value pass 0 as the unused
// second.
static void Appendf(TextBuffer *line, const char *format, int first, int second) {
    char piece[160];
    snprintf(piece, sizeof piece, format, first, second);
    TextAppend(line, piece);
}

// The failures, in order: the first wrong value at 0x00 and how many more,
// then each fixed read's value read and value expected.
static int FailureCount(const BatchCardRun *run) {
    // The write-read test counts as one failure however many mismatches it had. For example, 3
    // mismatches plus fixed reads 2 and 5 failing give 3.
    int count = run->mismatchCount > 0;
    for (int test = 1; test < SEQUENCE_TEST_COUNT; test++) count += run->tests[test].outcome == SEQUENCE_FAIL;
    return count;
}

static void Failure(const BatchCardRun *run, int which, TextBuffer *line) {
    // which numbers the failures in the order FailureCount counts them. When write-read has
    // mismatches, the post-decrement uses up index 0 for it, so the fixed reads are numbered from
    // 1. With which=1 and mismatches present, the first failing fixed read is written.
    if (run->mismatchCount > 0 && which-- == 0) {
        Appendf(line, "0x00 : ecrit %2.2x lu %2.2x", run->mismatches[0].written, run->mismatches[0].read);
        if (run->mismatchCount > 1) Appendf(line, " (et %d autres)", run->mismatchCount - 1, 0);
        return;
    }
    for (int test = 1; test < SEQUENCE_TEST_COUNT; test++) {
        // Each failing test counts which down until it reaches 0. Passing tests are skipped
        // without counting.
        if (run->tests[test].outcome != SEQUENCE_FAIL || which-- > 0) continue;
        Appendf(line, "0x%2.2x : ", kSequenceTests[test].address, 0);
        Appendf(line, "lu %2.2x attendu %2.2x", run->tests[test].read, kSequenceTests[test].expected);
        return;
    }
}

// Where a search of every interface ended, which the line's path does not
// say: " de /dev/hidrawN".
static void EndedAt(const BatchCardRun *run, TextBuffer *line) {
    // The place is added only for a search of every interface, where the line shows no path but
    // endedAt was kept.
    if (run->path != NULL || run->endedAt == NULL) return;
    TextAppend(line, " de ");
    TextAppend(line, run->endedAt);
}

static void Refusal(const BatchCardRun *run, TextBuffer *line) {
    // The code is always printed. The library and memory codes are checked before refusal, because
    // refusal then still holds Prepare's default of BATCH_REFUSED_NO_INTERFACE.
    Appendf(line, "Erreur=%d", run->resultCode, 0);
    // The search could not go through the interfaces at all.
    if (run->resultCode == CARD_NO_SETUP_LIBRARY) {
        TextAppend(line, " (le systeme ne liste pas les interfaces HID)");
        return;
    }
    if (run->resultCode == CARD_NO_MEMORY) {
        TextAppend(line, " (memoire insuffisante)");
        return;
    }
    switch (run->refusal) {
    case BATCH_REFUSED_NO_INTERFACE:
        // The wording depends on whether a path was named.
        TextAppend(line, run->path != NULL ? " (aucune carte KVT7Lonx3 a ce chemin)" : " (aucune carte KVT7Lonx3 acceptee)");
        break;
    case BATCH_REFUSED_NOT_A_CARD:
        TextAppend(line, " (pas une carte KVT7Lonx3 : ");
        TextAppend(line, run->hardwareId);
        TextAppend(line, ")");
        break;
    case BATCH_REFUSED_OPEN:
        TextAppend(line, " (ouverture impossible");
        EndedAt(run, line);
        Appendf(line, ", erreur systeme %d)", run->openError, 0);
        break;
    case BATCH_REFUSED_TEXT:
        TextAppend(line, " (identification refusee");
        EndedAt(run, line);
        TextAppend(line, ")");
        break;
    }
}

static const char *StopWhere(const BatchCardRun *run, char where[32]) {
    // stoppedAt stays -1 until a test begins, and RunTests resets it to -1 after a pass or a fail.
    // So -1 here means the card stopped during identification.
    if (run->stoppedAt < 0) return "a l'identification";
    snprintf(where, 32, "au test 0x%2.2x", kSequenceTests[run->stoppedAt].address);
    return where;
}

static void Stop(const BatchCardRun *run, TextBuffer *line) {
    char where[32];
    const char *at = StopWhere(run, where);
    if (run->outcome == BATCH_INTERRUPTED) {
        TextAppend(line, "interrompu ");
        TextAppend(line, at);
        return;
    }
    TextAppend(line, "ne repond plus ");
    TextAppend(line, at);
    EndedAt(run, line);
    // timedOut tells silence apart from a failed transfer. Silence gives, for example, "ne repond
    // plus au test 0x01 (rien en 2000 ms)".
    if (run->timedOut) {
        Appendf(line, " (rien en %d ms)", run->timeoutMs, 0);
    } else {
        TextAppend(line, " (echange en echec)");
    }
}

void BatchVerdict(const BatchCardRun *run, TextBuffer *line) {
    // Only a pass writes "OK". A run that stopped after failures gives "KO ; <failures> ; ne
    // repond plus ...".
    if (run->outcome == BATCH_PASS) TextAppend(line, "OK");
    // Values already wrong when the card stopped are told too.
    int failures = FailureCount(run);
    if (failures > 0) TextAppend(line, "KO");
    for (int which = 0; which < failures; which++) {
        TextAppend(line, " ; ");
        Failure(run, which, line);
    }
    if (run->outcome == BATCH_REFUSED) {
        TextAppend(line, "refusee, ");
        Refusal(run, line);
    }
    if (run->outcome == BATCH_NO_ANSWER || run->outcome == BATCH_INTERRUPTED) {
        // The separator is added only when failures come before the stop.
        TextAppend(line, failures > 0 ? " ; " : "");
        Stop(run, line);
    }
}

void BatchVerdictReason(const BatchCardRun *run, TextBuffer *reason) {
    // Only the first failure (which 0) is given as the reason.
    switch (run->outcome) {
    case BATCH_PASS: break;
    case BATCH_FAIL: Failure(run, 0, reason); break;
    case BATCH_REFUSED: Refusal(run, reason); break;
    case BATCH_NO_ANSWER:
    case BATCH_INTERRUPTED: Stop(run, reason); break;
    }
}

void BatchHumanLine(const BatchCardRun *run, TextBuffer *line) {
    // A run with no path, such as one that found no card, is labelled "aucune carte".
    TextAppend(line, run->path != NULL ? run->path : "aucune carte");
    TextAppend(line, " : ");
    BatchVerdict(run, line);
    TextAppend(line, "\n");
}
