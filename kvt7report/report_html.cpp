// SPDX-License-Identifier: MIT
#include "report_html.h"

#include <algorithm>
#include <string>

#include "report_outputs.h"

// Sizes fit the A4 page set by @page: the 186 mm body is 210 mm less two 12 mm margins. The pass,
// fail and bar classes colour the rects that Bars draws.
static const char kStyle[] =
    "@page{size:A4;margin:12mm}"
    "body{font-family:'DejaVu Sans',Arial,sans-serif;font-size:10pt;color:#222;max-width:186mm;margin:0 auto}"
    "h1{font-size:16pt;margin:0 0 2mm}h2{font-size:12pt;margin:6mm 0 2mm;border-bottom:1px solid #999}"
    "section{break-inside:avoid}"
    ".figures{display:flex;flex-wrap:wrap;gap:3mm}"
    ".figure{border:1px solid #bbb;border-radius:2mm;padding:2mm 3mm;min-width:28mm}"
    ".figure b{display:block;font-size:15pt}"
    "table{border-collapse:collapse;width:100%}th,td{border-bottom:1px solid #ddd;padding:1mm 2mm;text-align:right}"
    "th:first-child,td:first-child{text-align:left}"
    "svg{width:100%;height:auto}svg text{font-family:inherit;font-size:11px;fill:#222}"
    "table.pairs{width:auto}"
    ".pass{fill:#2e7d32}.fail{fill:#c62828}.bar{fill:#1565c0}";

static std::string Esc(const std::string &text) { return ReportXmlEscaped(text); }

// label is written unescaped, so callers pass fixed text. Only value is escaped.
static void Figure(FILE *out, const char *label, const std::string &value) {
    fprintf(out, "<div class=\"figure\">%s<b>%s</b></div>\n", label, Esc(value).c_str());
}

// SVG coordinates carry one decimal: 73.333 is written 73.3.
static std::string Num(double value) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A chart of vertical bars, values from 0 to top; each bar with its label
// under it and its value over it.
struct Bar {
    // label goes under the bar and shown over it. value sets the height, and style names a CSS
    // class from kStyle.
    std::string label, shown;
    double value;
    const char *style;
};

// Draws into a 700 by 220 viewBox with the baseline at y 180. A bar whose value equals top is 150
// high, which leaves 30 units above it for its text. With 20 bars each slot is 34.5 wide and each
// bar 24.15. With 5 bars the slot is 138 and the bar is capped at 60.
static void Bars(FILE *out, const std::vector<Bar> &bars, double top, const char *title) {
    const double width = 700, height = 220, base = 180, left = 10;
    fprintf(out, "<svg viewBox=\"0 0 %.0f %.0f\" role=\"img\" aria-label=\"%s\">\n", width, height, Esc(title).c_str());
    fprintf(out, "<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"#999\"/>\n", left, base, width, base);
    double slot = bars.empty() ? width : (width - left) / (double)bars.size();
    double barWidth = std::min(slot * 0.7, 60.0);
    for (size_t i = 0; i < bars.size(); i++) {
        // A top of 0 draws every bar with height 0 and so avoids a division by zero.
        double h = top > 0 ? bars[i].value / top * (base - 30) : 0;
        // Each bar is centred in its slot.
        double x = left + slot * (double)i + (slot - barWidth) / 2;
        fprintf(out, "<rect class=\"%s\" x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\"/>\n", bars[i].style,
                Num(x).c_str(), Num(base - h).c_str(), Num(barWidth).c_str(), Num(h).c_str());
        fprintf(out, "<text x=\"%s\" y=\"%s\" text-anchor=\"middle\">%s</text>\n", Num(x + barWidth / 2).c_str(),
                Num(base - h - 4).c_str(), Esc(bars[i].shown).c_str());
        fprintf(out, "<text x=\"%s\" y=\"%.0f\" text-anchor=\"middle\">%s</text>\n", Num(x + barWidth / 2).c_str(),
                base + 16, Esc(bars[i].label).c_str());
    }
    fputs("</svg>\n", out);
}

static void YieldByDay(FILE *out, const ReportFigures &figures) {
    std::vector<Bar> bars;
    for (const ReportNamedGroup &day : figures.byDay) {
        double yield = ReportYield(day.group.pass, day.group.units);
        // The label drops the name's first five characters, so a YYYY-MM-DD name shows MM-DD. A
        // negative yield, which the JSON output writes as null, draws an empty bar, while its
        // shown text still comes from ReportPercent.
        bars.push_back(Bar{day.name.substr(5), ReportPercent(yield, true), yield < 0 ? 0 : yield, "pass"});
    }
    fputs("<section><h2>Rendement par jour</h2>\n", out);
    // Yields are fractions, so the top is 1.0: a yield of 0.5 draws a bar 75 high.
    Bars(out, bars, 1.0, "Rendement par jour");
    fputs("</section>\n", out);
}

// failures[0] is read as the most frequent failure, so this needs a non-empty list ordered most
// failed first. The bars keep the list's order.
static void Pareto(FILE *out, const ReportFigures &figures) {
    std::vector<Bar> bars;
    long long top = 0;
    for (const ReportTestFailures &test : figures.failures) {
        bars.push_back(Bar{ReportAddress(test.address), std::to_string(test.failed), (double)test.failed, "fail"});
        top = std::max(top, test.failed);
    }
    fputs("<section><h2>D\xC3\xA9" "fauts par test (Pareto)</h2>\n", out);
    const ReportTestFailures &first = figures.failures[0];
    if (first.failed > 0) {
        fprintf(out, "<p>D\xC3\xA9" "faut le plus fr\xC3\xA9quent : test %s, %lld cartes.</p>\n",
                ReportAddress(first.address).c_str(), first.failed);
    } else {
        fputs("<p>Aucun test en d\xC3\xA9" "faut.</p>\n", out);
    }
    Bars(out, bars, (double)top, "D\xC3\xA9" "fauts par test");
    // The pairs table is left out when there are no pairs. Each pair prints its written and read
    // bytes as two hex digits.
    if (!figures.pairs.empty()) {
        fputs("<table class=\"pairs\"><tr><th>Test 0x00 : \xC3\xA9" "crit</th><th>lu</th><th>fois</th></tr>\n", out);
        for (const ReportPair &pair : figures.pairs)
            fprintf(out, "<tr><td>%02x</td><td>%02x</td><td>%lld</td></tr>\n", pair.written, pair.read, pair.count);
        fputs("</table>\n", out);
    }
    fputs("</section>\n", out);
}

// Twenty bins from the shortest duration to the longest (the durations are
// sorted by the figures).
static void Histogram(FILE *out, const ReportTally &tally, const ReportFigures &figures) {
    fputs("<section><h2>Dur\xC3\xA9" "es des cartes test\xC3\xA9" "es</h2>\n", out);
    if (!figures.hasDurations) {
        fputs("<p>Aucune carte test\xC3\xA9" "e.</p></section>\n", out);
        return;
    }
    fprintf(out, "<p>M\xC3\xA9" "diane %s ms, 95<sup>e</sup> centile %lld ms, maximum %lld ms.</p>\n",
            ReportMilliseconds(figures.medianMs, true).c_str(), figures.p95Ms, figures.maxMs);
    const std::vector<long long> &d = tally.durations;
    const int kBins = 20;
    // span runs from the lowest to the highest value inclusive and is at least 1, so the longest
    // duration lands in bin 19. For durations from 100 to 299, span is 200, and 299 goes to
    // 199*20/200 = 19. When all durations are equal, every card goes into bin 0.
    long long low = d.front(), span = std::max(1LL, d.back() - low + 1);
    std::vector<long long> counts(kBins, 0);
    for (long long value : d) counts[(size_t)((value - low) * kBins / span)]++;
    std::vector<Bar> bars;
    long long top = 0;
    for (int bin = 0; bin < kBins; bin++) {
        // Bins 0, 4, 8, 12 and 16 are labelled with their lower edge in ms. With low 100 and span
        // 200, bin 4 reads 140.
        std::string label = bin % 4 == 0 ? std::to_string(low + span * bin / kBins) : "";
        // An empty bin shows no count over it.
        bars.push_back(Bar{label, counts[bin] ? std::to_string(counts[bin]) : "", (double)counts[bin], "bar"});
        top = std::max(top, counts[bin]);
    }
    Bars(out, bars, (double)top, "Dur\xC3\xA9" "es (ms)");
    fputs("</section>\n", out);
}

// With no groups the whole section is left out, heading included. title and column are written
// unescaped.
static void Table(FILE *out, const char *title, const char *column, const std::vector<ReportNamedGroup> &groups) {
    if (groups.empty()) return;
    fprintf(out, "<section><h2>%s</h2>\n<table><tr><th>%s</th><th>enregistrements</th><th>test\xC3\xA9" "es</th>"
                 "<th>bonnes</th><th>rendement</th></tr>\n",
            title, column);
    for (const ReportNamedGroup &g : groups) {
        fprintf(out, "<tr><td>%s</td><td>%lld</td><td>%lld</td><td>%lld</td><td>%s</td></tr>\n", Esc(g.name).c_str(),
                g.group.records, g.group.units, g.group.pass,
                ReportPercent(ReportYield(g.group.pass, g.group.units), true).c_str());
    }
    fputs("</table></section>\n", out);
}

static void Skipped(FILE *out, const ReportTally &tally) {
    // The heading gives skippedCount, not the size of the skipped list.
    fprintf(out, "<section><h2>Lignes ignor\xC3\xA9" "es : %lld</h2>\n", tally.skippedCount);
    if (tally.skipped.empty()) {
        fputs("<p>Aucune.</p></section>\n", out);
        return;
    }
    fputs("<table><tr><th>fichier</th><th>ligne</th><th>raison</th></tr>\n", out);
    for (const ReportSkip &skip : tally.skipped) {
        // A line of 0 or less leaves the line cell empty. The c_str of each temporary string lasts
        // until the end of the fprintf call.
        fprintf(out, "<tr><td>%s</td><td>%s</td><td>%s</td></tr>\n", Esc(skip.file).c_str(),
                skip.line > 0 ? std::to_string(skip.line).c_str() : "", Esc(skip.reason).c_str());
    }
    fputs("</table></section>\n", out);
}

void ReportHtml(FILE *out, ReportTally *tally, const ReportFigures &figures) {
    fprintf(out, "<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\">"
                 "<title>Rapport de test des cartes KVT7Lonx3</title><style>%s</style></head><body>\n",
            kStyle);
    fputs("<h1>Rapport de test des cartes KVT7Lonx3</h1>\n", out);
    // firstMs and lastMs are shown only when there is at least one record.
    if (tally->records > 0) {
        fprintf(out, "<p>%lld enregistrements, du %s au %s (jours en heure locale).</p>\n", tally->records,
                ReportLocalDay(tally, tally->firstMs).c_str(), ReportLocalDay(tally, tally->lastMs).c_str());
    } else {
        fputs("<p>Aucun enregistrement.</p>\n", out);
    }
    fputs("<div class=\"figures\">\n", out);
    Figure(out, "Rendement", ReportPercent(figures.yield, true));
    Figure(out, "Au premier passage", ReportPercent(figures.firstPassYield, true));
    Figure(out, "Final", ReportPercent(figures.finalYield, true));
    Figure(out, "Cartes test\xC3\xA9" "es", std::to_string(figures.units));
    Figure(out, "Bonnes", std::to_string(figures.pass));
    // Refused and interrupted counts come from tally->outcomes, indexed by RecordOutcome.
    Figure(out, "Refus\xC3\xA9" "es", std::to_string(tally->outcomes[RECORD_REFUSED]));
    Figure(out, "Interrompues", std::to_string(tally->outcomes[RECORD_INTERRUPTED]));
    Figure(out, "Lignes ignor\xC3\xA9" "es", std::to_string(tally->skippedCount));
    fputs("</div>\n", out);
    // The sections follow in this fixed order. Each one writes its own section element, and the
    // Table sections are omitted when empty.
    YieldByDay(out, figures);
    Pareto(out, figures);
    Histogram(out, *tally, figures);
    Table(out, "Par poste", "poste", figures.byHost);
    Table(out, "Par emplacement", "emplacement", figures.byPort);
    Table(out, "Par jour", "jour", figures.byDay);
    Skipped(out, *tally);
    fprintf(out, "<p><small>kvt7report %s</small></p>\n</body></html>\n", KVT7_VERSION);
}
