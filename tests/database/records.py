#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The database tier's records and what the database must make of them,
# worked out here with python3's own JSON and uuid, not by the schema.
#
#   records.py make HOST COUNT SEED [--first DATE] [--old]   records on standard output
#   records.py ids FILE...                                   the record id of each record line, sorted
#   records.py check TIMEZONE VIEWS FILE...                  the views' rows (VIEWS: JSON that
#                                                            views.sql gave) against the files
#
# check prints each number that differs and exits 1. make writes records as kvt7batch does, one per line: every outcome, the
# tests as a card's faults give them, cards retested under their serial,
# cards without one (null or empty), several sockets and days. --old writes them as kvt7batch 1.1.0 did,
# without port and record_id. Lines that are no record are left out of ids
# and expect, as the database puts them aside.
import datetime
import json
import random
import sys
import uuid
import zoneinfo

NAMESPACE = uuid.UUID("1b596130-ee31-4e21-b515-4a7798b1e250")
SEQUENCE = [(1, 0), (2, 255), (4, 85), (8, 170), (16, 51), (32, 236)]
UNIT_OUTCOMES = ("pass", "fail", "no-answer")


def stamp(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (moment.microsecond // 1000)


def tests_for(outcome, rng):
    """The seven tests of a record with this outcome."""
    if outcome == "refused":
        return []
    first = {"address": 0, "expected": None, "outcome": "pass", "mismatches": []}
    reads = [{"address": a, "expected": e, "read": e, "outcome": "pass"} for a, e in SEQUENCE]
    tests = [first] + reads
    if outcome == "fail":
        for index in rng.sample(range(7), rng.randint(1, 2)):
            if index == 0:
                first["outcome"] = "fail"
                first["mismatches"] = [{"written": w, "read": w ^ 0x10} for w in rng.sample(range(256), 3)]
            else:
                tests[index]["read"] = tests[index]["expected"] ^ 0x0C
                tests[index]["outcome"] = "fail"
    elif outcome in ("no-answer", "interrupted"):
        stop = rng.randrange(7)
        tests[stop]["outcome"] = "no-answer" if outcome == "no-answer" else "not-run"
        if stop > 0:
            tests[stop]["read"] = None
        for later in tests[stop + 1:]:
            later["outcome"] = "not-run"
            if "read" in later:
                later["read"] = None
    return tests


def make(host, count, seed, first, old):
    rng = random.Random(seed)
    moment = datetime.datetime.fromisoformat(first).replace(tzinfo=datetime.timezone.utc)
    serials = []
    for _ in range(count):
        outcome = rng.choices(["pass", "fail", "refused", "no-answer", "interrupted"], [70, 15, 5, 7, 3])[0]
        # A third of the tested cards are retests of an earlier serial.
        if outcome != "refused" and serials and rng.random() < 0.3:
            serial = rng.choice(serials)
        elif outcome != "refused" and rng.random() < 0.9:
            serial = "%s-%05d" % (host.upper(), len(serials))
            serials.append(serial)
        else:
            # A card read without a serial: null, or empty as some give it.
            serial = rng.choice([None, ""])
        moment += datetime.timedelta(minutes=rng.randint(1, 40), milliseconds=rng.randint(0, 999))
        duration = rng.randint(300, 2500)
        record = {"tool": "kvt7batch", "version": "1.1.0" if old else "1.2.0", "host": host,
                  "started": stamp(moment), "finished": stamp(moment + datetime.timedelta(milliseconds=duration)),
                  "duration_ms": duration, "path": "/dev/hidraw%d" % rng.randrange(4),
                  "hardware_id": "HID\\VID_04D8&PID_003F&REV_0102",
                  "serial": serial, "identification": None if outcome == "refused" else "Kvt7Lonx3 V1.2",
                  "result_code": -1 if outcome == "refused" else 0, "outcome": outcome,
                  "tests": tests_for(outcome, rng)}
        if not old:
            record["record_id"] = str(uuid.UUID(int=rng.getrandbits(128), version=4))
            record["port"] = rng.choice(["1-1", "1-2.1", "1-2.2", "1-2.3", None])
        sys.stdout.write(json.dumps(record, separators=(",", ":")) + "\n")


def records(files):
    """(id, record) of each line that is a record, in the files' order."""
    for name in files:
        with open(name, "rb") as file:
            for line in file.read().split(b"\n")[:-1]:
                try:
                    record = json.loads(line)
                except ValueError:
                    continue
                if not isinstance(record, dict) or "outcome" not in record:
                    continue
                own = record.get("record_id")
                yield (own if own is not None else str(uuid.uuid5(NAMESPACE, line.decode()))), record


def expect(zone, files):
    """What the views must hold for the records of files, days in zone."""
    unique = dict(records(files))
    tz = zoneinfo.ZoneInfo(zone)
    by_host_day, by_port, failed, cards = {}, {}, {}, {}
    for rid, record in sorted(unique.items(), key=lambda item: (item[1]["started"], item[0])):
        started = datetime.datetime.fromisoformat(record["started"].replace("Z", "+00:00"))
        unit = record["outcome"] in UNIT_OUTCOMES
        passed = record["outcome"] == "pass"
        for table, key in ((by_host_day, (record["host"], str(started.astimezone(tz).date()))),
                           (by_port, record.get("port"))):
            if key is None:
                continue
            row = table.setdefault(key, [0, 0])
            row[0] += unit
            row[1] += passed
        for test in record["tests"]:
            failed.setdefault(test["address"], 0)
            failed[test["address"]] += test["outcome"] in ("fail", "no-answer")
        if unit:
            cards.setdefault(record.get("serial") or rid, []).append(passed)
    units = sum(row[0] for row in by_host_day.values())
    passes = sum(row[1] for row in by_host_day.values())
    return {
        "by_host_day": sorted([h, d, u, p, ratio(p, u)] for (h, d), (u, p) in by_host_day.items()),
        "by_port": sorted([port, u, p, ratio(p, u)] for port, (u, p) in by_port.items()),
        "failures_by_test": sorted(([a, f] for a, f in failed.items()), key=lambda row: (-row[1], row[0])),
        "units": units, "pass": passes, "yield": ratio(passes, units),
        "first_pass_yield": ratio(sum(tries[0] for tries in cards.values()), len(cards)),
        "final_yield": ratio(sum(tries[-1] for tries in cards.values()), len(cards)),
        "retests": sum(len(tries) - 1 for tries in cards.values()),
    }


def ratio(part, whole):
    return None if whole == 0 else part / whole


def same(expected, actual):
    if isinstance(expected, float) and isinstance(actual, (int, float)):
        return abs(expected - actual) < 1e-9
    if isinstance(expected, list) and isinstance(actual, list):
        return len(expected) == len(actual) and all(same(e, a) for e, a in zip(expected, actual))
    return expected == actual


def differences(pairs, first, second):
    """Prints each (what, a, b) of pairs whose a, from first, and b, from
    second, differ; returns how many did."""
    wrong = 0
    for what, a, b in pairs:
        if same(a, b):
            continue
        wrong += 1
        if isinstance(a, list) and isinstance(b, list):
            rows = [(x, y) for x, y in zip(a, b) if not same(x, y)][:3]
            print("%s: %d rows from %s, %d from %s; first differences (%s, %s): %s" %
                  (what, len(a), first, len(b), second, first, second, rows))
        else:
            print("%s: %s %s, %s %s" % (what, first, a, second, b))
    return wrong


def check(zone, views, files):
    wanted = expect(zone, files)
    with open(views) as file:
        actual = json.load(file)
    wrong = differences([(key, value, actual.get(key)) for key, value in wanted.items()], "expected", "the views")
    if wrong == 0:
        print("views as expected: %d units, %d rows by host and day, %d sockets" %
              (wanted["units"], len(wanted["by_host_day"]), len(wanted["by_port"])))
    return wrong == 0


def main(argv):
    if argv[1] == "make":
        first = argv[argv.index("--first") + 1] if "--first" in argv else "2026-12-13T06:00:00"
        make(argv[2], int(argv[3]), int(argv[4]), first, "--old" in argv)
    elif argv[1] == "ids":
        for rid in sorted({rid for rid, _ in records(argv[2:])}):
            print(rid)
    elif argv[1] == "check":
        sys.exit(0 if check(argv[2], argv[3], argv[4:]) else 1)


if __name__ == "__main__":
    main(sys.argv)
