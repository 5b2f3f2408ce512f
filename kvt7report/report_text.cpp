// SPDX-License-Identifier: MIT
#include "report_text.h"

#include <algorithm>
#include <string>

#include "report_outputs.h"

// Indexed by RecordOutcome, so there is one label per outcome, in the enum's order,
// RECORD_OUTCOME_COUNT of them.
static const char *const kOutcomeLabels[] = {"bonnes (pass)", "mauvaises (fail)", "refusees (refused)",
                                             "muettes (no-answer)", "interrompues (interrupted)"};

static void Outcomes(FILE *out, const ReportTally &tally, const ReportFigures &figures) {
    fputs("Resultats\n", out);
    for (int outcome = 0; outcome < RECORD_OUTCOME_COUNT; outcome++)
        fprintf(out, "  %-28s %8lld\n", kOutcomeLabels[outcome], tally.outcomes[outcome]);
    // Refused and interrupted records are listed above but are not units, so this total is smaller
    // than the sum of the five lines whenever either of them occurs.
    fprintf(out, "  %-28s %8lld  (bonnes, mauvaises et muettes)\n", "cartes testees", figures.units);
    fputs("\nRendement\n", out);
    fprintf(out, "  %-28s %8s  (%lld bonnes sur %lld)\n", "rendement", ReportPercent(figures.yield, true).c_str(),
            figures.pass, figures.units);
    fprintf(out, "  %-28s %8s\n", "au premier passage", ReportPercent(figures.firstPassYield, true).c_str());
    fprintf(out, "  %-28s %8s\n", "final", ReportPercent(figures.finalYield, true).c_str());
    fprintf(out, "  %-28s %8lld  (%lld numeros de serie, %lld retestes, %lld retests)\n", "cartes", figures.cards,
            figures.serials, figures.serialsRetested, figures.retests);
}

static void Failures(FILE *out, const ReportFigures &figures) {
    fputs("\nDefauts par test (echec ou carte muette), du plus frequent\n", out);
    for (const ReportTestFailures &test : figures.failures)
        fprintf(out, "  %-28s %8lld\n", ReportAddress(test.address).c_str(), test.failed);
    // The 0x00 section, title included, is left out when no pair was counted.
    if (figures.pairs.empty()) return;
    fputs("\nTest 0x00 : valeurs les plus souvent relues fausses\n", out);
    for (const ReportPair &pair : figures.pairs) {
        char label[32];
        snprintf(label, sizeof label, "ecrit %02x lu %02x", pair.written, pair.read);
        fprintf(out, "  %-28s %8lld\n", label, pair.count);
    }
}

// The columns a name takes at a terminal: one a character, not a byte.
static size_t Columns(const std::string &name) {
    size_t columns = 0;
    // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), so each character counts
    // once: "café" is five bytes, but its A9 is a continuation of C3, which gives 4 columns.
    for (char c : name) columns += ((unsigned char)c & 0xC0) != 0x80;
    return columns;
}

static void Groups(FILE *out, const char *title, const char *column, const std::vector<ReportNamedGroup> &groups) {
    if (groups.empty()) return;
    // The column is at least 12 wide and widens to the longest name. printf's %-*s pads by bytes,
    // so the names are padded by hand below. The ASCII column title can use it.
    size_t width = 12;
    for (const ReportNamedGroup &g : groups) width = std::max(width, Columns(g.name));
    fprintf(out, "\n%s\n  %-*s %8s %8s %8s %10s\n", title, (int)width, column, "enreg.", "testees", "bonnes",
            "rendement");
    for (const ReportNamedGroup &g : groups) {
        // This cannot go negative: width was raised to at least every name's column count.
        std::string name = g.name + std::string(width - Columns(g.name), ' ');
        fprintf(out, "  %s %8lld %8lld %8lld %10s\n", name.c_str(), g.group.records, g.group.units, g.group.pass,
                ReportPercent(ReportYield(g.group.pass, g.group.units), true).c_str());
    }
}

static void Skipped(FILE *out, const ReportTally &tally) {
    if (tally.skippedCount == 0) return;
    fprintf(out, "\nLignes ignorees : %lld\n", tally.skippedCount);
    for (const ReportSkip &skip : tally.skipped) {
        // A line of 0 stands for the whole file, which has no line number to show.
        if (skip.line > 0) {
            fprintf(out, "  %s:%lld : %s\n", skip.file.c_str(), skip.line, skip.reason.c_str());
        } else {
            fprintf(out, "  %s : %s\n", skip.file.c_str(), skip.reason.c_str());
        }
    }
    // Only the first REPORT_SKIPPED_KEPT are kept. With 1500 skipped, 1000 are listed, then "...
    // et 500 autres".
    if (tally.skippedCount > (long long)tally.skipped.size())
        fprintf(out, "  ... et %lld autres\n", tally.skippedCount - (long long)tally.skipped.size());
}

// tally is not const because ReportLocalDay keeps its zone offset and last day in it.
void ReportText(FILE *out, ReportTally *tally, const ReportFigures &figures) {
    fprintf(out, "Rapport kvt7report : %lld enregistrements", tally->records);
    // With no record there is no span of days to show, so the header stops at the count.
    if (tally->records > 0) {
        fprintf(out, ", du %s au %s (jours en heure locale)", ReportLocalDay(tally, tally->firstMs).c_str(),
                ReportLocalDay(tally, tally->lastMs).c_str());
    }
    fputs("\n", out);
    if (tally->filteredOut > 0) fprintf(out, "Hors filtres : %lld enregistrements\n", tally->filteredOut);
    fputs("\n", out);
    Outcomes(out, *tally, figures);
    Failures(out, figures);
    Groups(out, "Par poste", "poste", figures.byHost);
    Groups(out, "Par emplacement", "emplacement", figures.byPort);
    Groups(out, "Par jour", "jour", figures.byDay);
    fputs("\nDurees des cartes testees\n", out);
    // The median is a double and goes through ReportMilliseconds. The 95th percentile and the
    // maximum are whole milliseconds.
    if (figures.hasDurations) {
        fprintf(out, "  %-28s %8s ms\n  %-28s %8lld ms\n  %-28s %8lld ms\n", "mediane",
                ReportMilliseconds(figures.medianMs, true).c_str(), "95e centile", figures.p95Ms, "maximum",
                figures.maxMs);
    } else {
        fputs("  aucune carte testee\n", out);
    }
    Skipped(out, *tally);
}
