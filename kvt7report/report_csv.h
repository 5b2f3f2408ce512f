// SPDX-License-Identifier: MIT
// --csv: one row per record, RFC 4180 (commas, CRLF, fields quoted where
// they must be), under a header row; with --csv-french, the form a
// spreadsheet set to French opens as columns: semicolons, and UTF-8's
// byte-order mark first.
#ifndef KVT7_REPORT_CSV_H
#define KVT7_REPORT_CSV_H

#include <stdio.h>

#include "record.h"

void ReportCsvHeader(FILE *csv, bool french);
void ReportCsvRow(FILE *csv, bool french, const Record &record);

#endif
