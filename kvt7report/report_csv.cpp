// SPDX-License-Identifier: MIT
#include "report_csv.h"

#include <string.h>

#include <string>

#include "report_outputs.h"

// Writes the separator first unless this is the first field. The text passes through ReportUtf8.
// It is quoted only when it holds a quote, CR, LF or the separator, and each quote inside is
// doubled: a"b becomes "a""b".
static void Field(FILE *csv, bool french, bool first, const std::string &value) {
    char separator = french ? ';' : ',';
    if (!first) fputc(separator, csv);
    std::string text = ReportUtf8(value);
    if (text.find_first_of(std::string("\"\r\n") + separator) == std::string::npos) {
        fwrite(text.data(), 1, text.size(), csv);
        return;
    }
    fputc('"', csv);
    for (char c : text) {
        if (c == '"') fputc('"', csv);
        fputc(c, csv);
    }
    fputc('"', csv);
}

// A null text and an empty one both come out as an empty field.
static std::string Nullable(const RecordText &text) { return text.null ? std::string() : text.text; }

void ReportCsvHeader(FILE *csv, bool french) {
    static const char *const kColumns[] = {"record_id", "started",        "finished",    "duration_ms",  "host",
                                           "port",      "path",           "serial",      "identification",
                                           "result_code", "outcome",      "failed_tests", "stopped_at"};
    // The mark is written before any field, so it makes the file's first three bytes when the
    // header opens the file.
    if (french) fputs("\xEF\xBB\xBF", csv);
    bool first = true;
    for (const char *column : kColumns) {
        Field(csv, french, first, column);
        first = false;
    }
    // The header ends with CRLF, as every row does.
    fputs("\r\n", csv);
}

void ReportCsvRow(FILE *csv, bool french, const Record &r) {
    // These thirteen values must keep the order of kColumns in ReportCsvHeader. started, finished
    // and host have no null form and go out as they are.
    const std::string fields[] = {Nullable(r.recordId),
                                  r.started,
                                  r.finished,
                                  std::to_string(r.durationMs),
                                  r.host,
                                  Nullable(r.port),
                                  Nullable(r.path),
                                  Nullable(r.serial),
                                  Nullable(r.identification),
                                  std::to_string(r.resultCode),
                                  RecordOutcomeName(r.outcome),
                                  ReportFailedTests(r),
                                  ReportStoppedAt(r)};
    bool first = true;
    for (const std::string &field : fields) {
        Field(csv, french, first, field);
        first = false;
    }
    fputs("\r\n", csv);
}
