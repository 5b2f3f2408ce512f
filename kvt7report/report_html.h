// SPDX-License-Identifier: MIT
// --html: one self-contained page in French, read at a glance and printed
// on A4: the yields, the yield per day, the failure Pareto and the
// durations as bar charts in inline SVG, the tables by station, socket and
// day, the skipped lines. Nothing in it is fetched from anywhere.
#ifndef KVT7_REPORT_HTML_H
#define KVT7_REPORT_HTML_H

#include <stdio.h>

#include "report_tally.h"

void ReportHtml(FILE *out, ReportTally *tally, const ReportFigures &figures);

#endif
