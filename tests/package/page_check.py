#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""kvt7report's page of the report tests' data set, as headless Chromium
made of it: the page refers to nothing outside itself; its text, as the
browser laid it out (--dump-dom), shows the yield and the top failure
worked out from the records (tests/report/dataset.py), in French; its
print is A4; the screenshot is a PNG of the size asked.

  page_check.py PAGE.html DOM.html PRINT.pdf SHOT.png WIDTH HEIGHT

Prints what it found, and each problem; exits 1 on a problem.
"""
import html.parser
import os
import re
import struct
import sys
import zoneinfo

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "report"))
import dataset  # noqa: E402

page_path, dom_path, pdf_path, shot_path, width, height = sys.argv[1:7]
problems = []


class Text(html.parser.HTMLParser):
    """The text a reader sees: outside style and script."""

    def __init__(self):
        super().__init__()
        self.parts, self.hidden = [], 0

    def handle_starttag(self, tag, attrs):
        self.hidden += tag in ("style", "script")

    def handle_endtag(self, tag):
        self.hidden -= tag in ("style", "script")

    def handle_data(self, data):
        if not self.hidden:
            self.parts.append(data)


page = open(page_path, encoding="utf-8").read()
for pattern in [r"https?:", r"\bsrc\s*=", r"@import", r"url\s*\(", r"<link\b", r"<script\b", r"\bhref\s*=", r"file:"]:
    found = re.search(pattern, page, re.I)
    if found:
        problems.append("the page refers outside itself: %r" % page[max(0, found.start() - 40):found.end() + 40])
if page.count("<svg") < 3:
    problems.append("%d charts drawn in SVG, 3 expected" % page.count("<svg"))

parser = Text()
parser.feed(open(dom_path, encoding="utf-8").read())
text = " ".join(" ".join(parser.parts).split())
records, skipped = dataset.make(os.path.join(os.path.dirname(page_path), "check-lines"))
figures = dataset.expected(records, skipped, zoneinfo.ZoneInfo("Europe/Paris"))
shown_yield = ("%.1f %%" % (100 * figures["yield"])).replace(".", ",")
top = figures["failures_by_test"][0]
top_text = "test 0x%02x, %d cartes" % (top["address"], top["failed"])
for wanted in ["Rendement " + shown_yield, top_text, "Lignes ignorées : %d" % figures["skipped_count"]]:
    if wanted not in text:
        problems.append("not in the page's text: %r" % wanted)
print("page: yield %s, top failure %s, in its text as laid out" % (shown_yield, top_text))

pdf = open(pdf_path, "rb").read()
boxes = set(re.findall(rb"/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]", pdf))
a4 = all(abs(float(w) - 595.3) < 2 and abs(float(h) - 841.9) < 2 for w, h in boxes)
pages = len(re.findall(rb"/Type\s*/Page\b", pdf))
print("print: %d A4 page(s)" % pages if boxes and a4 else "print: media boxes %r" % boxes)
if not boxes or not a4:
    problems.append("the print is not A4: %r" % boxes)

png = open(shot_path, "rb").read()
if png[:8] != b"\x89PNG\r\n\x1a\n":
    problems.append("the screenshot is no PNG")
else:
    shot_width, shot_height = struct.unpack(">II", png[16:24])
    print("screenshot: %s, %dx%d, %d bytes" % (shot_path, shot_width, shot_height, len(png)))
    if (shot_width, shot_height) != (int(width), int(height)) or len(png) < 20000:
        problems.append("the screenshot is %dx%d, %d bytes" % (shot_width, shot_height, len(png)))

for problem in problems:
    print("problem: " + problem)
sys.exit(1 if problems else 0)
