// SPDX-License-Identifier: MIT
// --json: the report's figures for programs (kvt7report(1), JSON OUTPUT).
#ifndef KVT7_REPORT_JSON_H
#define KVT7_REPORT_JSON_H

#include <stdio.h>

#include "report_tally.h"

void ReportJson(FILE *out, const ReportTally &tally, const ReportFigures &figures);

#endif
