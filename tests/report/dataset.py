#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A line's records for kvt7report's tests, and what the report must say of
them, worked out here from the records as they were made, not by the program.

  dataset.py FOLDER          writes the data set into FOLDER: a folder of
                             stations' files (several hosts, sockets and
                             days, retests of the same serials, every
                             outcome, torn and foreign lines) and stdin.jsonl,
                             read from standard input after the folder
  dataset.py --bulk N FILE   N plain records, about 1 kB each, for the bench

As a module: make(folder) -> (records, skipped), expected(records, skipped,
zone, ...) -> the figures of --json.
"""
import datetime
import json
import math
import os
import random
import statistics
import sys
import uuid
import zoneinfo
from collections import Counter

FIXED = [(1, 0x00), (2, 0xFF), (4, 0x55), (8, 0xAA), (16, 0x33), (32, 0xEC)]
ADDRESSES = [0] + [a for a, _ in FIXED]
OUTCOMES = ["pass", "fail", "refused", "no-answer", "interrupted"]
UNIT_OUTCOMES = ("pass", "fail", "no-answer")


def utc_text(ms):
    t = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc) + datetime.timedelta(milliseconds=ms)
    return t.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (ms % 1000)


def ms_of(text):
    t = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc)
    return round(t.timestamp() * 1000)


def tests_of(outcome, wrong=None, mismatches=(), stop_at=None):
    """The seven tests: wrong maps a fixed address to the value read; a
    no-answer card stops at the test stop_at (an index); an interrupted run
    has every test not run."""
    wrong = wrong or {}
    tests = [{"address": 0, "expected": None, "outcome": "fail" if mismatches else "pass",
              "mismatches": [{"written": w, "read": r} for w, r in mismatches]}]
    for address, expected in FIXED:
        read = wrong.get(address, expected)
        tests.append({"address": address, "expected": expected, "read": read,
                      "outcome": "pass" if read == expected else "fail"})
    if outcome == "interrupted":
        for t in tests:
            t["outcome"] = "not-run"
            if "read" in t:
                t["read"] = None
    if stop_at is not None:
        tests[stop_at]["outcome"] = "no-answer"
        for t in tests[stop_at:]:
            if "read" in t:
                t["read"] = None
        for t in tests[stop_at + 1:]:
            t["outcome"] = "not-run"
    return tests


def record(host, started, duration, serial, outcome, tests, port=False, identification="Kvt7Lonx3 V1.2",
           result_code=0, path="/dev/hidraw3"):
    """A record as kvt7batch writes it; port False: a record of version
    1.1.0, without port nor record_id."""
    r = {"tool": "kvt7batch", "version": "1.1.0" if port is False else "1.2.0", "host": host,
         "started": utc_text(started), "finished": utc_text(started + duration), "duration_ms": duration,
         "path": path, "hardware_id": "HID\\VID_04D8&PID_003F&REV_0102" if path else None, "serial": serial,
         "identification": identification, "result_code": result_code, "outcome": outcome, "tests": tests}
    if port is not False:
        r["port"] = port
        r["record_id"] = str(uuid.UUID(int=random.getrandbits(128), version=4))
    return r


def line_of(r):
    text = json.dumps(r, separators=(",", ":"), ensure_ascii=False)
    # kvt7batch writes a byte that is not UTF-8 as \u00XX: the host below was
    # the byte 0xE9 on its machine.
    return text.replace("banc-\u00e9", "banc-\\u00e9")


def day_ms(day, hour, minute=0, second=0, ms=0):
    t = datetime.datetime(2026, 12, day, hour, minute, second, tzinfo=datetime.timezone.utc)
    return round(t.timestamp() * 1000) + ms


def stations():
    """Each station's file: records (dicts) and bad lines (text, the reason
    the report must give, or None for a line it passes over)."""
    random.seed(21)
    a, b, c = "bench-1", "bench-2", "banc-\u00e9"
    odd = 'Kvt7Lonx3 V1.2; "lot 7", B'
    stuck = [(w, 0) for w in range(1, 256)]
    return {
        "bench-1.jsonl": [
            record(a, day_ms(13, 7, 0), 812, "S1", "fail", tests_of("fail", {32: 0x0C}), port="1-1.1"),
            record(a, day_ms(13, 7, 5), 790, "S1", "pass", tests_of("pass"), port="1-1.1"),
            ("Dec 13 08:00:01 bench-1 kernel: usb 1-1.2: new full-speed USB device", "not JSON"),
            record(a, day_ms(13, 8, 0), 805, "S2", "pass", tests_of("pass"), port="1-1.2", identification=odd),
            record(a, day_ms(13, 9, 0), 2040, "S3", "fail", tests_of("fail", {2: 0x00, 4: 0x00}, stuck), port="1-1.3"),
            ("[1,2,3]", "not a JSON object"),
            record(a, day_ms(13, 9, 30), 830, "S3", "fail", tests_of("fail", {32: 0x0C}, [(0x41, 0x40)]),
                   port="1-1.3"),
            ("", None),  # a blank line holds no record: not counted
            record(a, day_ms(13, 22, 59, 59, 999), 801, "S3", "pass", tests_of("pass"), port="1-1.3"),
            record(a, day_ms(13, 23, 30), 799, None, "pass", tests_of("pass"), port=None),
            ('{"tool":"kvt7batch","version":"1.1.0","started":"2026-12-13T10:00:00.123Z"}', "missing field host"),
            record(a, day_ms(14, 8, 0), 2000, "S4", "no-answer", tests_of("no-answer", stop_at=1), port="1-1.4"),
            record(a, day_ms(14, 8, 10), 40, None, "refused", [], port="1-1.4", identification="KVT7LONX3 V1.0",
                   result_code=-1),
            (line_of(record(a, day_ms(14, 9, 0), 800, "S9", "pass", tests_of("pass"), port="1-1.1")).replace(
                '"outcome":"pass","tests"', '"outcome":"maybe","tests"'), 'unknown outcome "maybe"'),
            record(a, day_ms(14, 9, 30), 812, "S4", "fail", tests_of("fail", {32: 0x0C}), port="1-1.4"),
            record(a, day_ms(14, 10, 0), 300, "S6", "interrupted", tests_of("interrupted"), port="1-1.2"),
        ],
        "bench-2.jsonl": [
            record(b, day_ms(13, 6, 0), 820, "S5", "pass", tests_of("pass")),
            record(b, day_ms(14, 7, 0), 815, "S5", "fail", tests_of("fail", {16: 0x00}, [(1, 0), (2, 0)])),
            record(b, day_ms(14, 7, 30), 15, None, "refused", [], identification=None, result_code=-5, path=None),
            (line_of(record(b, day_ms(14, 8, 0), 800, "S7", "pass", tests_of("pass"))).replace(
                '"duration_ms":800', '"duration_ms":"800"'), "mistyped field duration_ms"),
            record(b, day_ms(15, 7, 0), 811, "S7", "pass", tests_of("pass")),
            record(b, day_ms(15, 7, 1), 2001, None, "no-answer", [], identification=None, result_code=-1),
            # power lost while the last record was written: no newline
            (line_of(record(b, day_ms(15, 8, 0), 800, "S8", "pass", tests_of("pass")))[:180], "torn last line"),
        ],
        "bench-3.jsonl": [
            record(c, day_ms(15, 9, 0), 806, "S2", "fail", tests_of("fail", {32: 0x0C}, [(1, 0)]), port="2-1"),
            record(c, day_ms(15, 9, 0), 806, "S2", "pass", tests_of("pass"), port="2-1"),
            record(c, day_ms(15, 10, 0), 950, "S8", "pass", tests_of("pass"), port="2-2"),
        ],
    }


STDIN_RECORDS = [
    record("bench-2", day_ms(15, 11, 0), 803, "S7", "fail", tests_of("fail", {32: 0x0C})),
    record("bench-2", day_ms(15, 11, 5), 777, "S10", "pass", tests_of("pass")),
]

def make(folder):
    """Writes the data set; returns the valid records in the order a report
    reads them (the folder's files by name, then standard input) and the
    skipped lines (file, line, reason)."""
    os.makedirs(folder, exist_ok=True)
    records, skipped = [], []
    for name, lines in sorted(stations().items()):
        path = os.path.join(folder, name)
        texts = []
        for number, item in enumerate(lines, 1):
            if isinstance(item, dict):
                records.append(item)
                texts.append(line_of(item))
                continue
            texts.append(item[0])
            if item[1] is not None:
                skipped.append((path, number, item[1]))
        torn = skipped and skipped[-1][1:] == (len(lines), "torn last line") and skipped[-1][0] == path
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write("\n".join(texts) + ("" if torn else "\n"))
    with open(os.path.join(folder, "notes.txt"), "w") as f:
        f.write("not a record file: a folder's *.jsonl only are read\n")
    with open(os.path.join(folder, "..", "stdin.jsonl"), "w", encoding="utf-8", newline="") as f:
        f.write("".join(line_of(r) + "\n" for r in STDIN_RECORDS))
    records += STDIN_RECORDS
    return records, skipped


def local_day(ms, zone):
    t = datetime.datetime.fromtimestamp(ms / 1000, tz=zone)
    return t.strftime("%Y-%m-%d")


def yield_of(passed, units):
    return passed / units if units else None


def groups(records, key, name):
    table = {}
    for r in records:
        k = key(r)
        if k is None:
            continue
        g = table.setdefault(k, {name: k, "records": 0, "units": 0, "pass": 0})
        g["records"] += 1
        g["units"] += r["outcome"] in UNIT_OUTCOMES
        g["pass"] += r["outcome"] == "pass"
    out = [table[k] for k in sorted(table)]
    for g in out:
        g["yield"] = yield_of(g["pass"], g["units"])
    return out


def keeps(r, since=None, until=None, hosts=(), ports=()):
    started = ms_of(r["started"])
    if since is not None and started < since:
        return False
    if until is not None and started >= until:
        return False
    if hosts and r["host"] not in hosts:
        return False
    if ports and r.get("port") not in ports:
        return False
    return True


def expected(records, skipped, zone, **filters):
    """The figures of kvt7report --json for these records and skipped lines."""
    kept = [r for r in records if keeps(r, **filters)]
    units = [r for r in kept if r["outcome"] in UNIT_OUTCOMES]
    passed = sum(r["outcome"] == "pass" for r in units)
    by_serial = {}
    cards_first = cards_final = without = 0
    for order, r in enumerate(units):
        if r["serial"]:
            by_serial.setdefault(r["serial"], []).append((ms_of(r["started"]), order, r["outcome"] == "pass"))
        else:
            without += 1
            cards_first += r["outcome"] == "pass"
            cards_final += r["outcome"] == "pass"
    for runs in by_serial.values():
        runs.sort()
        cards_first += runs[0][2]
        cards_final += runs[-1][2]
    cards = len(by_serial) + without
    failed = Counter()
    pairs = Counter()
    for r in kept:
        for t in r["tests"]:
            if t["outcome"] in ("fail", "no-answer"):
                failed[t["address"]] += 1
        if r["tests"]:
            pairs.update((m["written"], m["read"]) for m in r["tests"][0]["mismatches"])
    durations = sorted(r["duration_ms"] for r in units)
    starts = [ms_of(r["started"]) for r in kept]
    return {
        "records": len(kept),
        "filtered_out": len(records) - len(kept),
        "skipped_count": len(skipped),
        "skipped": [{"file": f, "line": n, "reason": why} for f, n, why in skipped],
        "first_started": utc_text(min(starts)) if starts else None,
        "last_started": utc_text(max(starts)) if starts else None,
        "outcomes": {o: sum(r["outcome"] == o for r in kept) for o in OUTCOMES},
        "units": len(units),
        "pass": passed,
        "yield": yield_of(passed, len(units)),
        "first_pass_yield": yield_of(cards_first, cards),
        "final_yield": yield_of(cards_final, cards),
        "cards": cards,
        "serials": len(by_serial),
        "serials_retested": sum(len(runs) > 1 for runs in by_serial.values()),
        "retests": sum(len(runs) - 1 for runs in by_serial.values()),
        "failures_by_test": [{"address": a, "failed": failed[a]}
                             for a in sorted(ADDRESSES, key=lambda a: (-failed[a], a))],
        "mismatch_pairs": [{"written": w, "read": r, "count": n}
                           for (w, r), n in sorted(pairs.items(), key=lambda p: (-p[1], p[0]))[:10]],
        "by_host": groups(kept, lambda r: r["host"], "host"),
        "by_port": groups(kept, lambda r: r.get("port"), "port"),
        "by_day": groups(kept, lambda r: local_day(ms_of(r["started"]), zone), "day"),
        "duration_ms": {
            "median": statistics.median(durations) if durations else None,
            "p95": durations[math.ceil(0.95 * len(durations)) - 1] if durations else None,
            "max": durations[-1] if durations else None,
        },
    }


def bulk(count, path):
    """count records as a busy line makes them: most pass, some fail at one
    address, some are stuck (all 255 values at 0x00 read wrong), a few are
    silent or refused; about 1 kB a record."""
    random.seed(7)
    hosts = ["bench-%d" % n for n in range(1, 5)]
    with open(path, "w", encoding="utf-8", newline="") as f:
        for i in range(count):
            x = random.random()
            host, started = hosts[i % 4], day_ms(13, 6) + i * 1500
            port, serial, duration = "1-1.%d" % (i % 4 + 1), "B%06d" % (i % (count * 9 // 10 or 1)), 780 + i % 60
            if x < 0.88:
                r = record(host, started, duration, serial, "pass", tests_of("pass"), port=port)
            elif x < 0.93:
                r = record(host, started, duration, serial, "fail",
                           tests_of("fail", {a: 0 for a, _ in FIXED}, [(w, 0) for w in range(1, 256)]), port=port)
            elif x < 0.96:
                r = record(host, started, duration, serial, "fail", tests_of("fail", {32: 0x0C}), port=port)
            elif x < 0.98:
                r = record(host, started, 2000, serial, "no-answer", tests_of("no-answer", stop_at=3), port=port)
            else:
                r = record(host, started, 30, None, "refused", [], port=port, result_code=-1)
            f.write(line_of(r) + "\n")


if __name__ == "__main__":
    if sys.argv[1] == "--bulk":
        bulk(int(sys.argv[2]), sys.argv[3])
    else:
        make(sys.argv[1])
