#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""kvt7report over the data set of dataset.py: every number of --json
against the figures worked out from the records as they were made; the CSV
read back by python's csv in both forms; the JUnit XML read back by a JUnit
parser; the filters, the local day, the exit statuses and usage errors.

  check_report.py KVT7REPORT

Prints one line per check and "report: N passed, N failed"; exits 1 when a
check failed.
"""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile
import zoneinfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dataset  # noqa: E402

import junitparser  # noqa: E402

REPORT = sys.argv[1]
PARIS = zoneinfo.ZoneInfo("Europe/Paris")
results = {"passed": 0, "failed": 0}


def check(name, problems):
    """problems: a list of what went wrong, empty when the check held."""
    if problems:
        results["failed"] += 1
        print("FAIL %s:" % name)
        for problem in problems[:20]:
            print("    " + problem)
    else:
        results["passed"] += 1
        print("PASS %s" % name)


def run(args, tz="Europe/Paris", stdin=None):
    env = dict(os.environ, TZ=tz)
    with open(stdin, "rb") if stdin else open(os.devnull, "rb") as f:
        p = subprocess.run([REPORT] + args, stdin=f, capture_output=True, env=env, cwd=work)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def differences(got, want, where=""):
    """Every place where got is not want, as text."""
    if isinstance(want, dict):
        if not isinstance(got, dict):
            return ["%s: %r, expected an object" % (where, got)]
        out = []
        for key in want:
            if key not in got:
                out.append("%s.%s missing" % (where, key))
            else:
                out += differences(got[key], want[key], "%s.%s" % (where, key))
        return out
    if isinstance(want, list):
        if not isinstance(got, list) or len(got) != len(want):
            return ["%s: %r, expected %r" % (where, got, want)]
        return [d for i, (g, w) in enumerate(zip(got, want)) for d in differences(g, w, "%s[%d]" % (where, i))]
    if got != want or type(got) is not type(want) and not (isinstance(want, (int, float)) and isinstance(got, (int, float))):
        return ["%s: %r, expected %r" % (where, got, want)]
    return []


work = tempfile.mkdtemp(prefix="kvt7report-")
records, skipped = dataset.make(os.path.join(work, "lines"))
skipped = [("lines/" + os.path.basename(f), n, why) for f, n, why in skipped]
stdin = os.path.join(work, "stdin.jsonl")

# The whole data set: the folder, then standard input.
status, out, err = run(["--json", "report.json", "--csv", "rfc.csv", "--junit", "junit.xml", "lines", "-"],
                       stdin=stdin)
got = json.load(open(os.path.join(work, "report.json"), encoding="utf-8"))
want = dataset.expected(records, skipped, PARIS)
check("every --json number of the data set", differences(got, want)
      + ([] if status == 0 else ["exit status %d" % status])
      + ([] if out == b"" else ["standard output: %r" % out[:200]]))
named = [line for line in err.splitlines() if line.startswith("kvt7report : ")]
check("each skipped line named once on standard error",
      [] if sorted(named) == sorted("kvt7report : %s:%d : ligne ignoree : %s" % s for s in skipped)
      else ["standard error: %r" % err])
check("the version is the project's", [] if got["version"] == os.environ.get("KVT7_VERSION", got["version"])
      and run(["--version"])[1].decode() == "kvt7report %s\n" % got["version"] else ["%r" % got["version"]])


def csv_rows(text, delimiter):
    return list(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter, strict=True))


def row_of(r):
    failed = " ".join("0x%02x" % t["address"] for t in r["tests"] if t["outcome"] == "fail")
    stopped = " ".join("0x%02x" % t["address"] for t in r["tests"] if t["outcome"] == "no-answer")
    text = lambda v: "" if v is None else str(v)  # noqa: E731
    return [text(r.get("record_id")), r["started"], r["finished"], str(r["duration_ms"]), r["host"],
            text(r.get("port")), text(r["path"]), text(r["serial"]), text(r["identification"]),
            str(r["result_code"]), r["outcome"], failed, stopped]


HEADER = ["record_id", "started", "finished", "duration_ms", "host", "port", "path", "serial", "identification",
          "result_code", "outcome", "failed_tests", "stopped_at"]
rfc = open(os.path.join(work, "rfc.csv"), "rb").read()
rows = csv_rows(rfc.decode("utf-8"), ",")
check("CSV (RFC 4180) read back: a header, then a row per record",
      ([] if rows == [HEADER] + [row_of(r) for r in records] else ["rows: %r" % rows[:3]])
      + ([] if rfc.count(b"\r\n") == len(records) + 1 and not rfc.startswith(b"\xef\xbb\xbf") else ["line ends or BOM"]))

status, _, _ = run(["--csv", "french.csv", "--csv-french", "lines", "-"], stdin=stdin)
french = open(os.path.join(work, "french.csv"), "rb").read()
# A spreadsheet set to French: UTF-8 told by its byte-order mark, ';' between
# columns, a field holding ';' or '"' quoted.
rows = csv_rows(french.decode("utf-8-sig"), ";") if french.startswith(b"\xef\xbb\xbf") else []
check("CSV for a spreadsheet in French: BOM, ';', the same rows",
      ([] if rows == [HEADER] + [row_of(r) for r in records] else ["rows: %r" % rows[:3]])
      + ([] if b';"Kvt7Lonx3 V1.2; ""lot 7"", B";' in french else ["the identification with ';' not quoted"])
      + ([] if status == 0 else ["exit %d" % status]))

xml = junitparser.JUnitXml.fromfile(os.path.join(work, "junit.xml"))
suites = list(xml)
problems = [] if len(suites) == len(records) else ["%d testsuites for %d records" % (len(suites), len(records))]
for suite, r in zip(suites, records):
    cases = list(suite)
    kinds = []
    for case in cases:
        result = case.result[0] if case.result else None
        kinds.append(type(result).__name__ if result else "pass")
    if r["tests"]:
        want_kinds = [{"pass": "pass", "fail": "Failure", "no-answer": "Error", "not-run": "Skipped"}[t["outcome"]]
                      for t in r["tests"]]
    else:
        want_kinds = [{"refused": "Failure", "no-answer": "Error", "interrupted": "Skipped"}[r["outcome"]]]
    if kinds != want_kinds:
        problems.append("%s: %r, expected %r" % (suite.name, kinds, want_kinds))
    if r["host"] not in suite.name or r["started"] not in suite.name:
        problems.append("suite name %r" % suite.name)
    if (suite.tests, suite.failures, suite.errors, suite.skipped) != (
            len(want_kinds), want_kinds.count("Failure"), want_kinds.count("Error"), want_kinds.count("Skipped")):
        problems.append("%s: counts %r" % (suite.name, (suite.tests, suite.failures, suite.errors, suite.skipped)))
    for case, t in zip(cases, r["tests"]):
        if t["outcome"] == "fail" and t["address"] == 32:
            message = case.result[0].message
            if message != "lu %02x attendu ec" % t["read"]:
                problems.append("0x20's failure message %r" % message)
check("JUnit read back: a testsuite per record, its cases failed, in error or skipped as the tests were", problems)

# Filters: one local day (Paris), and one station's two sockets.
since, until = "2026-12-14", "2026-12-14"
status, _, _ = run(["--json", "day.json", "--since", since, "--until", until, "lines", "-"], stdin=stdin)
day_start = dataset.day_ms(13, 23)  # midnight in Paris, in UTC
want = dataset.expected(records, skipped, PARIS, since=day_start, until=day_start + 86400000)
check("--since and --until one local day", differences(json.load(open(os.path.join(work, "day.json"))), want)
      + ([] if status == 0 else ["exit %d" % status]))
status, _, _ = run(["--json", "socket.json", "--host", "bench-1", "--port", "1-1.3", "--port=1-1.4", "lines", "-"],
                   stdin=stdin)
want = dataset.expected(records, skipped, PARIS, hosts=("bench-1",), ports=("1-1.3", "1-1.4"))
check("--host and --port", differences(json.load(open(os.path.join(work, "socket.json"))), want))
status, _, _ = run(["--json", "utc.json", "--since", "2026-12-13T23:00Z", "lines", "-"], tz="UTC", stdin=stdin)
want = dataset.expected(records, skipped, zoneinfo.ZoneInfo("UTC"), since=dataset.day_ms(13, 23))
check("the day in TZ=UTC, and an instant in UTC", differences(json.load(open(os.path.join(work, "utc.json"))), want))

# What a shell script relies on: exit statuses, and nothing written on a
# usage error.
open(os.path.join(work, "foreign.jsonl"), "w").write("hello\n")
cases = [
    ("a report, with lines skipped", ["lines", "-"], 0),
    ("no valid record", ["foreign.jsonl"], 1),
    ("every record filtered out", ["--host", "nobody", "lines", "-"], 1),
    ("a file that cannot be read", ["lines", "missing.jsonl", "-"], 66),
    ("an unknown option", ["--json", "usage.json", "--colour", "lines"], 64),
    ("a date that does not exist", ["--json", "usage.json", "--since", "2026-02-30", "lines"], 64),
    ("an output without its file", ["lines", "--json"], 64),
    ("two outputs on standard output", ["--json", "-", "--csv", "-", "lines"], 64),
    ("--until before --since", ["--json", "usage.json", "--since", "2026-12-14", "--until", "2026-12-13"], 64),
    ("an output that cannot be created", ["--json", "no/such/folder/r.json", "lines"], 73),
]
problems = []
for what, args, want_status in cases:
    status, out, err = run(args, stdin=stdin)
    if status != want_status:
        problems.append("%s: exit %d, expected %d (%s)" % (what, status, want_status, err.strip()[-200:]))
    if want_status == 64 and (out or os.path.exists(os.path.join(work, "usage.json")) or err.count("\n") != 1):
        problems.append("%s: something written, or not one line on standard error: %r" % (what, err))
    if want_status == 66 and "missing.jsonl : cannot read" not in err:
        problems.append("%s: the file not named: %r" % (what, err))
check("exit statuses 0, 1, 64, 66, 73; a usage error writes nothing but its line", problems)

status, out, _ = run(["lines", "-"], stdin=stdin)
text = out.decode("utf-8")
problems = [] if status == 0 else ["exit %d" % status]
for wanted in ["21 enregistrements, du 2026-12-13 au 2026-12-15", "rendement                      50,0 %",
               "au premier passage             60,0 %", "0x20                                5",
               "  banc-\u00e9              3        3        2     66,7 %",
               "  bench-1            11        9        4     44,4 %", "Lignes ignorees : 6"]:
    if wanted not in text:
        problems.append("missing %r" % wanted)
check("the text report, in French, aligned", problems)

print("report: %d passed, %d failed" % (results["passed"], results["failed"]))
sys.exit(1 if results["failed"] else 0)
