// SPDX-License-Identifier: MIT
#include "report_junit.h"

#include <string>

#include "report_outputs.h"

// Two lower-case hex digits: 10 gives 0a.
static std::string Hex(int value) {
    char text[4];
    snprintf(text, sizeof text, "%02x", value);
    return text;
}

// Address 0 is the write-and-readback test. Every other test reads a fixed value and is named by
// its address and the expected byte.
static std::string TestName(const RecordTest &test) {
    if (test.address == 0) return "0x00 ecriture et relecture des 256 valeurs";
    return ReportAddress(test.address) + " lecture de la valeur fixe " + Hex(test.expected);
}

// What went wrong at a test, as the operator's line of kvt7batch says it.
static std::string FailureMessage(const Record &record, const RecordTest &test) {
    // For a read test, a negative read means nothing came back. For test 0, only the first
    // mismatch is named, followed by the count of the rest: three mismatches give "ecrit 00 lu ff
    // (et 2 autres)".
    if (test.address != 0) return "lu " + (test.read < 0 ? std::string("rien") : Hex(test.read)) + " attendu " + Hex(test.expected);
    if (record.mismatches.empty()) return "valeurs relues fausses";
    std::string message = "ecrit " + Hex(record.mismatches[0].written) + " lu " + Hex(record.mismatches[0].read);
    if (record.mismatches.size() > 1) message += " (et " + std::to_string(record.mismatches.size() - 1) + " autres)";
    return message;
}

// message is escaped here. name is one of failure, error or skipped.
static void Element(FILE *junit, const char *name, const std::string &message) {
    fprintf(junit, "      <%s message=\"%s\"/>\n", name, ReportXmlEscaped(message).c_str());
}

static void TestCase(FILE *junit, const std::string &className, const std::string &name, const char *element,
                     const std::string &message) {
    // className is written as given, so callers escape it first. A null element gives an empty
    // testcase, which counts as a pass.
    fprintf(junit, "    <testcase classname=\"%s\" name=\"%s\"", className.c_str(), ReportXmlEscaped(name).c_str());
    if (element == nullptr) {
        fputs("/>\n", junit);
        return;
    }
    fputs(">\n", junit);
    Element(junit, element, message);
    fputs("    </testcase>\n", junit);
}

// Starts from the outcome's name and replaces it for refused, no-answer and interrupted cards. Any
// identification text is appended in quotes.
static std::string Identification(const Record &record) {
    std::string what = RecordOutcomeName(record.outcome);
    if (record.outcome == RECORD_REFUSED) what = "refusee, Erreur=" + std::to_string(record.resultCode);
    if (record.outcome == RECORD_NO_ANSWER) what = "ne repond plus a l'identification";
    if (record.outcome == RECORD_INTERRUPTED) what = "interrompu a l'identification";
    if (!record.identification.null) what += " (identification : \"" + record.identification.text + "\")";
    return what;
}

// Calls go in the order Start, ReportJunitRecord for each record, then End. Each record's
// testsuite sits between the two.
void ReportJunitStart(FILE *junit) { fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"kvt7report\">\n", junit); }

void ReportJunitEnd(FILE *junit) { fputs("</testsuites>\n", junit); }

void ReportJunitRecord(FILE *junit, const Record &r) {
    // The suite's place is the port, else the path, else "aucune carte".
    const std::string &place = !r.port.null ? r.port.text : !r.path.null ? r.path.text : std::string("aucune carte");
    std::string suite = r.host + " " + place + " " + r.started;
    // Escaped once here because TestCase writes className as it is.
    std::string className = ReportXmlEscaped("kvt7." + r.host);
    int failures = 0, errors = 0, skipped = 0;
    // Counts each test by its outcome. Passes add to none of the three counts.
    for (int i = 0; i < r.testCount; i++) {
        failures += r.tests[i].outcome == RECORD_TEST_FAIL;
        errors += r.tests[i].outcome == RECORD_TEST_NO_ANSWER;
        skipped += r.tests[i].outcome == RECORD_TEST_NOT_RUN;
    }
    // A card with no tests: its identification is the one case.
    const char *identification = r.outcome == RECORD_REFUSED ? "failure"
                                 : r.outcome == RECORD_NO_ANSWER ? "error"
                                 : r.outcome == RECORD_INTERRUPTED ? "skipped"
                                                                   : nullptr;
    // A card with no tests still holds one testcase, its identification. Its outcome is counted
    // here, and tests is written as 1 below. A durationMs of 1500 is written as time 1.500.
    if (r.testCount == 0) {
        failures += r.outcome == RECORD_REFUSED;
        errors += r.outcome == RECORD_NO_ANSWER;
        skipped += r.outcome == RECORD_INTERRUPTED;
    }
    // The timestamp without its zone, as the JUnit schema has it (UTC).
    fprintf(junit,
            "  <testsuite name=\"%s\" tests=\"%d\" failures=\"%d\" errors=\"%d\" skipped=\"%d\" time=\"%.3f\" "
            "timestamp=\"%s\" hostname=\"%s\">\n",
            ReportXmlEscaped(suite).c_str(), r.testCount > 0 ? r.testCount : 1, failures, errors, skipped,
            (double)r.durationMs / 1000, ReportXmlEscaped(r.started.substr(0, 19)).c_str(),
            ReportXmlEscaped(r.host).c_str());
    if (r.testCount == 0) TestCase(junit, className, "identification", identification, Identification(r));
    for (int i = 0; i < r.testCount; i++) {
        const RecordTest &test = r.tests[i];
        // Both tables are indexed by the test's outcome. A failure's message comes from
        // FailureMessage instead, so its entry in kMessages is empty.
        static const char *const kElements[] = {nullptr, "failure", "error", "skipped"};
        static const char *const kMessages[] = {"", "", "la carte ne repond plus", "non execute"};
        std::string message = test.outcome == RECORD_TEST_FAIL ? FailureMessage(r, test) : kMessages[test.outcome];
        TestCase(junit, className, TestName(test), kElements[test.outcome], message);
    }
    fputs("  </testsuite>\n", junit);
}
