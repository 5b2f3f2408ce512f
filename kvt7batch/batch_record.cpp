// SPDX-License-Identifier: MIT
#include "batch_record.h"

#include <stdio.h>

#include "json_string.h"

static const char *OutcomeName(BatchOutcome outcome) {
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

static void Field(TextBuffer *json, const char *name, const char *value) {
    TextAppend(json, ",\"");
    TextAppend(json, name);
    TextAppend(json, "\":");
    JsonAppendStringOrNull(json, value);
}

static void IntField(TextBuffer *json, const char *name, long long value) {
    TextAppend(json, ",\"");
    TextAppend(json, name);
    TextAppend(json, "\":");
    TextAppendInt(json, value);
}

static void WriteReadTestJson(const BatchCardRun *run, TextBuffer *json) {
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
    IntField(json, "expected", kSequenceTests[test].expected);
    TextAppend(json, ",\"read\":");
    if (run->tests[test].read == CARD_READ_FAILED) {
        TextAppend(json, "null");
    } else {
        TextAppendInt(json, run->tests[test].read);
    }
    Field(json, "outcome", TestOutcomeName(run, run->tests[test].outcome));
    TextAppend(json, "}");
}

void BatchRecordJson(const BatchCardRun *run, const char *version, TextBuffer *json) {
    TextAppend(json, "{\"tool\":\"kvt7batch\"");
    Field(json, "version", version);
    Field(json, "host", run->host);
    Field(json, "started", run->started);
    Field(json, "finished", run->finished);
    IntField(json, "duration_ms", run->durationMs);
    Field(json, "path", run->path);
    Field(json, "hardware_id", run->hardwareId);
    Field(json, "serial", run->serial);
    Field(json, "identification", run->identification);
    IntField(json, "result_code", run->resultCode);
    Field(json, "outcome", OutcomeName(run->outcome));
    TextAppend(json, ",\"tests\":[");
    if (run->resultCode == CARD_OK) {
        WriteReadTestJson(run, json);
        for (int test = 1; test < SEQUENCE_TEST_COUNT; test++) FixedReadJson(run, test, json);
    }
    TextAppend(json, "]}");
}

static void Appendf(TextBuffer *line, const char *format, int first, int second) {
    char piece[160];
    snprintf(piece, sizeof piece, format, first, second);
    TextAppend(line, piece);
}

// The failed tests: the first wrong value at 0x00 and how many more, then
// each fixed read's value read and value expected.
static void FailedTests(const BatchCardRun *run, TextBuffer *line) {
    TextAppend(line, " KO");
    if (run->mismatchCount > 0) {
        Appendf(line, " ; 0x00 : ecrit %2.2x lu %2.2x", run->mismatches[0].written, run->mismatches[0].read);
        if (run->mismatchCount > 1) Appendf(line, " (et %d autres)", run->mismatchCount - 1, 0);
    }
    for (int test = 1; test < SEQUENCE_TEST_COUNT; test++) {
        if (run->tests[test].outcome != SEQUENCE_FAIL) continue;
        Appendf(line, " ; 0x%2.2x : ", kSequenceTests[test].address, 0);
        Appendf(line, "lu %2.2x attendu %2.2x", run->tests[test].read, kSequenceTests[test].expected);
    }
}

// Where a search of every interface ended, which the line's path does not
// say: " de /dev/hidrawN".
static void EndedAt(const BatchCardRun *run, TextBuffer *line) {
    if (run->path != NULL || run->endedAt == NULL) return;
    TextAppend(line, " de ");
    TextAppend(line, run->endedAt);
}

static void Refusal(const BatchCardRun *run, TextBuffer *line) {
    Appendf(line, " refusee, Erreur=%d", run->resultCode, 0);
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
    if (run->stoppedAt < 0) return "a l'identification";
    snprintf(where, 32, "au test 0x%2.2x", kSequenceTests[run->stoppedAt].address);
    return where;
}

static void Stop(const BatchCardRun *run, int afterFailures, TextBuffer *line) {
    char where[32];
    const char *at = StopWhere(run, where);
    if (afterFailures) TextAppend(line, " ;");
    if (run->outcome == BATCH_INTERRUPTED) {
        TextAppend(line, " interrompu ");
        TextAppend(line, at);
        return;
    }
    TextAppend(line, " ne repond plus ");
    TextAppend(line, at);
    EndedAt(run, line);
    if (run->timedOut) {
        Appendf(line, " (rien en %d ms)", run->timeoutMs, 0);
    } else {
        TextAppend(line, " (echange en echec)");
    }
}

void BatchHumanLine(const BatchCardRun *run, TextBuffer *line) {
    TextAppend(line, run->path != NULL ? run->path : "aucune carte");
    TextAppend(line, " :");
    int failed = 0;
    for (int test = 0; test < SEQUENCE_TEST_COUNT && run->resultCode == CARD_OK; test++)
        failed |= run->tests[test].outcome == SEQUENCE_FAIL;
    if (run->outcome == BATCH_PASS) TextAppend(line, " OK");
    // Values already wrong when the card stopped are told too.
    failed |= run->mismatchCount > 0;
    if (failed) FailedTests(run, line);
    if (run->outcome == BATCH_REFUSED) Refusal(run, line);
    if (run->outcome == BATCH_NO_ANSWER || run->outcome == BATCH_INTERRUPTED) Stop(run, failed, line);
    TextAppend(line, "\n");
}
