// SPDX-License-Identifier: MIT
// kvt7report: the line's yield and what fails, from kvt7batch's records,
// as text for a terminal, JSON, CSV, JUnit XML and a page with charts.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "report_csv.h"
#include "report_html.h"
#include "report_json.h"
#include "report_junit.h"
#include "report_options.h"
#include "report_read.h"
#include "report_system.h"
#include "report_text.h"

// The statuses listed here are the REPORT_EXIT_* values that main and Report return.
static const char kHelp[] =
    "Usage : kvt7report [OPTION]... [FICHIER|DOSSIER|-]...\n"
    "Rendement et defauts des cartes KVT7Lonx3, d'apres les enregistrements de\n"
    "kvt7batch (un dossier : ses fichiers *.jsonl ; - ou rien : l'entree standard).\n"
    "  --json FICHIER        les chiffres en JSON (- : sortie standard)\n"
    "  --csv FICHIER         une ligne par enregistrement, CSV RFC 4180\n"
    "  --csv-french          le CSV pour un tableur en francais (; et BOM UTF-8)\n"
    "  --junit FICHIER       JUnit XML pour un serveur d'integration continue\n"
    "  --html FICHIER        une page autonome avec graphiques, imprimable en A4\n"
    "  --since DATE          enregistrements commences a DATE ou apres\n"
    "  --until DATE          ... avant DATE (une date seule : ce jour compris)\n"
    "  --host POSTE          ceux de ce poste (a repeter pour plusieurs)\n"
    "  --port EMPLACEMENT    ceux de cet emplacement (a repeter pour plusieurs)\n"
    "DATE : AAAA-MM-JJ ou AAAA-MM-JJTHH:MM[:SS], heure locale (ou Z, +HH:MM).\n"
    "Sans --json, --csv, --junit ni --html : le rapport en texte.\n"
    "Statut : 0 rapport fait, 1 aucun enregistrement, 64 usage,\n"
    "66 une entree illisible, 73 une sortie impossible a ecrire.\n";

// Each stream is null when its option was not given or its file was not opened.
struct Outputs {
    FILE *json, *csv, *junit, *html;
};

// Once one output has failed to open, the later ones are not tried. "-" gives stdout, which Close
// flushes rather than closes. Files are opened in binary mode.
static FILE *Open(const std::string &path, bool *failed) {
    if (path.empty() || *failed) return nullptr;
    if (path == "-") return stdout;
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        fprintf(stderr, "kvt7report : %s : %s\n", path.c_str(), strerror(errno));
        *failed = true;
    }
    return file;
}

// Closes every output; false when one could not be written whole.
static bool Close(const ReportOptions &options, Outputs *outputs) {
    const std::string *paths[] = {&options.json, &options.csv, &options.junit, &options.html};
    FILE **files[] = {&outputs->json, &outputs->csv, &outputs->junit, &outputs->html};
    bool written = true;
    for (int i = 0; i < 4; i++) {
        FILE *file = *files[i];
        if (file == nullptr) continue;
        // stdout is only flushed, never closed. For a file, ferror is checked before fclose,
        // because the stream is gone after fclose.
        bool failed = file == stdout ? fflush(file) != 0 || ferror(file) : ferror(file) || fclose(file) != 0;
        if (failed) fprintf(stderr, "kvt7report : %s : ecriture impossible\n", paths[i]->c_str());
        written &= !failed;
        *files[i] = nullptr;
    }
    return written;
}

static int Report(const ReportOptions &options) {
    bool failed = false;
    Outputs outputs = {Open(options.json, &failed), Open(options.csv, &failed), Open(options.junit, &failed),
                       Open(options.html, &failed)};
    // The outputs opened before the failure are closed, and the status is 73 with nothing read.
    if (failed) {
        Close(options, &outputs);
        return REPORT_EXIT_CANNOT_CREATE;
    }
    // The CSV header and the JUnit opening must come before any record, since rows are written
    // while the inputs are read.
    if (outputs.csv != nullptr) ReportCsvHeader(outputs.csv, options.csvFrench);
    if (outputs.junit != nullptr) ReportJunitStart(outputs.junit);
    static ReportTally tally;
    ReportTallyStart(&tally);
    ReportStreams streams = {outputs.csv, options.csvFrench, outputs.junit};
    bool allRead = true;
    // Every input is read even after one fails. The &= keeps any failure for the status.
    for (const std::string &input : options.inputs) allRead &= ReportReadInput(input, options.filter, streams, REPORT_HALVES_FROM, &tally);
    static ReportFigures figures;
    // Figures are made once, after every input. ReportMakeFigures sorts the tally's durations and
    // serial units in place.
    ReportMakeFigures(tally, &figures);
    // The JUnit document is closed only after the last record has been written into it.
    if (outputs.junit != nullptr) ReportJunitEnd(outputs.junit);
    if (outputs.json != nullptr) ReportJson(outputs.json, tally, figures);
    if (outputs.html != nullptr) ReportHtml(outputs.html, &tally, figures);
    // The text report goes to stdout only when no output option was given at all.
    bool anyOutput = !options.json.empty() || !options.csv.empty() || !options.junit.empty() || !options.html.empty();
    if (!anyOutput) ReportText(stdout, &tally, figures);
    // Status priority: an output that could not be written (73) wins over an unreadable input
    // (66), which wins over no record (1). For example, unreadable input plus a failed CSV write
    // gives 73.
    if (!Close(options, &outputs) || (!anyOutput && (fflush(stdout) != 0 || ferror(stdout))))
        return REPORT_EXIT_CANNOT_CREATE;
    if (!allRead) return REPORT_EXIT_NO_INPUT;
    return tally.records == 0 ? REPORT_EXIT_NO_RECORD : REPORT_EXIT_MADE;
}

int main(int argc, char **argv) {
    ReportBinaryStandardStreams();
    static ReportOptions options;
    std::string error;
    if (!ReportParseOptions(argc, argv, &options, &error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return REPORT_EXIT_USAGE;
    }
    // CheckCombination has already ensured --help or --version was the only argument.
    if (options.help || options.version) {
        fputs(options.help ? kHelp : "kvt7report " KVT7_VERSION "\n", stdout);
        return fflush(stdout) == 0 ? REPORT_EXIT_MADE : REPORT_EXIT_CANNOT_CREATE;
    }
    return Report(options);
}
