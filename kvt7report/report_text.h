// SPDX-License-Identifier: MIT
// The report for a terminal, in French, aligned: what a line engineer reads
// at the end of a shift.
#ifndef KVT7_REPORT_TEXT_H
#define KVT7_REPORT_TEXT_H

#include <stdio.h>

#include "report_tally.h"

void ReportText(FILE *out, ReportTally *tally, const ReportFigures &figures);

#endif
