// SPDX-License-Identifier: MIT
// What kvt7batch keeps of one card's run, and the two ways it tells it:
// the record (one JSON object, one line) and the operator's line in French.
#ifndef KVT7_BATCH_RECORD_H
#define KVT7_BATCH_RECORD_H

#include "batch_system.h"
#include "card.h"
#include "text_buffer.h"
#include "card_tests.h"
#include "record_id.h"

enum BatchOutcome { BATCH_PASS, BATCH_FAIL, BATCH_REFUSED, BATCH_NO_ANSWER, BATCH_INTERRUPTED };

// Why a card was refused, for the operator's line.
enum BatchRefusal {
    BATCH_REFUSED_NO_INTERFACE,  // no interface there, or none carries the card's ID
    BATCH_REFUSED_NOT_A_CARD,    // the interface named carries another ID
    BATCH_REFUSED_OPEN,          // the card could not be opened
    BATCH_REFUSED_TEXT,          // its identification text was refused
};

struct BatchTestResult {
    SequenceOutcome outcome;
    int read;  // a fixed read's value, or CARD_READ_FAILED when there is none
};

struct BatchMismatch {
    int written;
    int read;
};

enum { BATCH_TEXT_SIZE = 1024, BATCH_SERIAL_SIZE = 256, BATCH_PORT_SIZE = 256 };

// A text field is NULL in the record (null) when the run did not get it.
struct BatchCardRun {
    char started[BATCH_TIME_SIZE];
    char finished[BATCH_TIME_SIZE];
    long long startMs;  // on the monotonic clock (clock.h)
    long long durationMs;
    char host[BATCH_TEXT_SIZE];
    const char *path;
    char pathText[BATCH_TEXT_SIZE];
    // The interface whose refusal or silence ended a search of every
    // interface, named in the line only: the record's path stays null, as
    // for a run that found no card.
    const char *endedAt;
    const char *hardwareId;
    char hardwareIdText[CARD_TEXT_SIZE];
    const char *serial;
    char serialText[BATCH_SERIAL_SIZE];
    const char *identification;
    char identificationText[CARD_TEXT_SIZE];
    // The card's socket, as the system names its place.
    const char *port;
    char portText[BATCH_PORT_SIZE];
    // The record's own random UUID; null when the system gave no random
    // bytes.
    const char *recordId;
    char recordIdText[RECORD_ID_SIZE];
    int resultCode;
    BatchOutcome outcome;
    BatchRefusal refusal;
    int openError;  // the system's code for a failed open
    // Run (or cut short) when resultCode is CARD_OK, the card accepted.
    BatchTestResult tests[SEQUENCE_TEST_COUNT];
    BatchMismatch mismatches[256];
    int mismatchCount;
    int stoppedAt;  // the test under way when the run was ended, or -1
    int timeoutMs;  // the longest wait for a reply
    int timedOut;   // the card let timeoutMs pass (else a transfer failed)
    int signal;     // the signal that interrupted the run, or 0
};

// The record's name of an outcome: "pass", "fail", "refused", "no-answer",
// "interrupted".
const char *BatchOutcomeName(BatchOutcome outcome);

// The record of run, without its newline.
void BatchRecordJson(const BatchCardRun *run, const char *version, TextBuffer *json);

// The operator's line for run, with its newline: its path (or "aucune
// carte"), " : ", then its verdict.
void BatchHumanLine(const BatchCardRun *run, TextBuffer *line);

// The verdict as the line gives it: "OK"; "KO" and each failure after
// " ; "; "refusee, " and the reason; the test at which the card stopped
// answering or the run was interrupted (after the failures seen before).
void BatchVerdict(const BatchCardRun *run, TextBuffer *line);

// The verdict's first reason, as the line words it: the first failure
// ("0x20 : lu 0c attendu ec"), the refusal's code and reason
// ("Erreur=-5 (...)"), or where the card stopped answering ("ne repond plus
// au test 0x01 (rien en 2000 ms)"); nothing for a pass.
void BatchVerdictReason(const BatchCardRun *run, TextBuffer *reason);

#endif
