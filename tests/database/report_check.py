#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The views against kvt7report's --json over the same records, in the same
# time zone: a dashboard and a line engineer with kvt7report must read the
# same yield.
#
#   report_check.py VIEWS REPORT HOST_REPORT...
#
# VIEWS is what views.sql gave; REPORT kvt7report's --json over all the
# records; each HOST_REPORT the same with --host for one station, since
# kvt7report's by_day is the line's and the view's rows are a station's day.
# Every number that differs is printed, and the exit status is 1.
import json
import sys

from records import differences


def rows(groups, name, keys=("units", "pass", "yield")):
    return sorted([group[name]] + [group[key] for key in keys] for group in groups)


def summed(view_rows, column):
    """The view's rows by host and day added up by host (0) or day (1)."""
    sums = {}
    for row in view_rows:
        total = sums.setdefault(row[column], [0, 0])
        total[0] += row[2]
        total[1] += row[3]
    return sorted([key, units, passes, passes / units if units else None] for key, (units, passes) in sums.items())


def main(argv):
    with open(argv[1]) as file:
        views = json.load(file)
    with open(argv[2]) as file:
        report = json.load(file)
    by_host_day = []
    for name in argv[3:]:
        with open(name) as file:
            one = json.load(file)
        if len(one["by_host"]) != 1:
            print("%s: %d stations, not one" % (name, len(one["by_host"])))
            return 1
        host = one["by_host"][0]["host"]
        by_host_day += [[host] + row for row in rows(one["by_day"], "day")]
    outcomes = report["outcomes"]
    pareto = [[test["address"], test["failed"]] for test in report["failures_by_test"]]
    # (what, the views, kvt7report)
    pairs = [
        ("skipped lines", 0, report["skipped_count"]),
        ("records", views["units"] + views["refused"] + views["interrupted"], report["records"]),
        ("refused", views["refused"], outcomes["refused"]),
        ("interrupted", views["interrupted"], outcomes["interrupted"]),
    ] + [(key, views[key], report[key]) for key in ("units", "pass", "yield", "first_pass_yield", "final_yield", "retests")] + [
        ("by_host_day", sorted(views["by_host_day"]), sorted(by_host_day)),
        ("by_host", summed(views["by_host_day"], 0), rows(report["by_host"], "host")),
        ("by_day", summed(views["by_host_day"], 1), rows(report["by_day"], "day")),
        ("by_port", sorted(views["by_port"]), rows(report["by_port"], "port")),
        # The Pareto in its order; kvt7report lists the seven tests, the view
        # those the records hold.
        ("failures_by_test", [row for row in views["failures_by_test"] if row[1]], [row for row in pareto if row[1]]),
        ("tests never failed", sorted(row[0] for row in views["failures_by_test"] if not row[1]),
         sorted(row[0] for row in pareto if not row[1])),
    ]
    wrong = differences(pairs, "the views", "kvt7report")
    if wrong == 0:
        print("the views agree with kvt7report --json: %d records, %d units, yield %.4f, first-pass %.4f, final %.4f, "
              "%d retests; %d rows by station and day (%d stations, %d days), %d sockets, %d tests failed" %
              (report["records"], report["units"], report["yield"], report["first_pass_yield"], report["final_yield"],
               report["retests"], len(by_host_day), len(report["by_host"]), len(report["by_day"]),
               len(report["by_port"]), sum(1 for row in pareto if row[1])))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
