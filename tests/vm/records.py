#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Reads back, with python3's own JSON parser, every kvt7batch record that
# the test machine showed on its console ("KVT7RECORD <scenario> <record>",
# guest_batch.sh), and checks what holds for any record: the fields and
# their order, their types, the times, the tests against the outcome, and
# that no two records share a record_id.
# The guest, which has no JSON parser, checks each scenario's values.
#
#   records.py VERSION <console
#
# Prints one line per record that is wrong and exits 1, or says how many
# records were read and exits 0.
import datetime
import json
import re
import sys
import uuid

FIELDS = ["tool", "version", "host", "started", "finished", "duration_ms", "path", "hardware_id", "serial",
          "identification", "result_code", "outcome", "tests", "port", "record_id"]
# A USB device's sysfs name: bus, then the ports from the root hub down.
PORT = re.compile(r"[0-9]+-[0-9]+(\.[0-9]+)*")
SEQUENCE = [(0, None), (1, 0), (2, 255), (4, 85), (8, 170), (16, 51), (32, 236)]
TEST_OUTCOMES = {"pass", "fail", "no-answer", "not-run"}


def utc(text):
    if len(text) != 24 or not text.endswith("Z"):
        raise ValueError("not UTC with milliseconds: %r" % text)
    return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ")


def is_byte(value):
    return type(value) is int and 0 <= value <= 255


def test_problems(record):
    tests = record["tests"]
    if record["result_code"] != 0:
        return [] if tests == [] else ["a card refused, yet tests"]
    if [(t.get("address"), t.get("expected")) for t in tests] != SEQUENCE:
        return ["tests not the seven of the sequence: %s" % tests]
    problems = []
    first = tests[0]
    if list(first) != ["address", "expected", "outcome", "mismatches"]:
        problems.append("the write/read test's fields: %s" % list(first))
    elif not all(list(m) == ["written", "read"] and is_byte(m["written"]) and is_byte(m["read"]) and
                 m["written"] != m["read"] for m in first["mismatches"]):
        problems.append("mismatches: %s" % first["mismatches"])
    for test in tests[1:]:
        if list(test) != ["address", "expected", "read", "outcome"] or not (test["read"] is None or is_byte(test["read"])):
            problems.append("a read test: %s" % test)
    outcomes = [t["outcome"] for t in tests]
    if not set(outcomes) <= TEST_OUTCOMES:
        problems.append("test outcomes: %s" % outcomes)
    expected = {"pass": {"pass"}, "fail": {"pass", "fail"}}.get(record["outcome"])
    if expected is not None and not set(outcomes) <= expected:
        problems.append("outcome %s with tests %s" % (record["outcome"], outcomes))
    if record["outcome"] == "fail" and "fail" not in outcomes:
        problems.append("outcome fail, no test failed")
    # Once a test is cut short, none after it runs.
    stopped = [i for i, o in enumerate(outcomes) if o in ("no-answer", "not-run")]
    if stopped and any(o != "not-run" for o in outcomes[stopped[0] + 1:]):
        problems.append("a test ran after the run stopped: %s" % outcomes)
    return problems


def problems_of(record, version):
    if type(record) is not dict or list(record) != FIELDS:
        return ["fields: %s" % (list(record) if type(record) is dict else type(record).__name__)]
    problems = []
    if record["tool"] != "kvt7batch" or record["version"] != version:
        problems.append("tool %r, version %r" % (record["tool"], record["version"]))
    for name in ("host", "path", "hardware_id", "serial", "identification"):
        if not (record[name] is None or type(record[name]) is str):
            problems.append("%s: %r" % (name, record[name]))
    try:
        # The duration is the monotonic clock's; it is not held against the
        # wall clock's span, from which it strays by some milliseconds
        # either way in the software-emulated guest.
        if utc(record["finished"]) < utc(record["started"]):
            problems.append("finished before started")
    except (TypeError, ValueError) as error:
        problems.append(str(error))
    if type(record["duration_ms"]) is not int or record["duration_ms"] < 0:
        problems.append("duration_ms %r" % record["duration_ms"])
    if record["result_code"] not in (0, -1, -3, -4, -5):
        problems.append("result_code %r" % record["result_code"])
    if record["outcome"] not in ("pass", "fail", "refused", "no-answer", "interrupted"):
        problems.append("outcome %r" % record["outcome"])
    if record["path"] is None and record["result_code"] == 0:
        problems.append("a card accepted at no path")
    if not (record["port"] is None or (type(record["port"]) is str and PORT.fullmatch(record["port"]))):
        problems.append("port %r" % record["port"])
    try:
        if uuid.UUID(record["record_id"]).version != 4 or str(uuid.UUID(record["record_id"])) != record["record_id"]:
            problems.append("record_id %r: not a version 4 UUID" % record["record_id"])
    except (TypeError, ValueError, AttributeError):
        problems.append("record_id %r" % record["record_id"])
    if type(record["tests"]) is not list:
        return problems + ["tests: %r" % record["tests"]]
    return problems + test_problems(record)


def main():
    version = sys.argv[1]
    count, scenarios, failed, ids = 0, set(), False, set()
    for line in sys.stdin:
        if not line.startswith("KVT7RECORD "):
            continue
        _, scenario, text = line.rstrip("\n").split(" ", 2)
        count += 1
        scenarios.add(scenario)
        try:
            record = json.loads(text)
            problems = problems_of(record, version)
            if type(record) is dict and record.get("record_id") in ids:
                problems.append("record_id %s given before" % record["record_id"])
            ids.add(record.get("record_id") if type(record) is dict else None)
        except json.JSONDecodeError as error:
            problems = ["not JSON (%s): %s" % (error, text[:200])]
        for problem in problems:
            print("%s: %s" % (scenario, problem))
            failed = True
    if count == 0:
        print("no record on the console")
        failed = True
    print("%d records of %d scenarios read back as JSON" % (count, len(scenarios)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
