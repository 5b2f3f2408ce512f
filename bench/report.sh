# SPDX-License-Identifier: MIT
# kvt7report beside jq, on this host (no card, no VM): 100,000 records of
# about 1 kB (tests/report/dataset.py --bulk) summarised to --json, against
# jq counting their outcomes in the same file, taking turns, five runs each;
# and kvt7report's peak memory over 10,000 and 100,000 records. Figures
# only: the step fails when a program misbehaves (a count that differs from
# jq's, an exit status), never on a time. Sourced by run.sh, which set
# BUILD and built kvt7report there.

# Runs COMMAND under GNU time: "ELAPSED_SECONDS MAX_RSS_KB" on standard
# output, the command's own output in $BUILD/report-bench.out.
measured() {
    /usr/bin/time -f '%e %M' -o "$BUILD/report-bench.time" "$@" >"$BUILD/report-bench.out" 2>/dev/null ||
        problem "$1: exit $?"
    cat "$BUILD/report-bench.time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

report_bench() {
    local records=$BUILD/records-100k.jsonl small=$BUILD/records-10k.jsonl run report_times="" jq_times=""
    local counts jq_counts
    python3 tests/report/dataset.py --bulk 100000 "$records" && python3 tests/report/dataset.py --bulk 10000 "$small" ||
        { problem "the records could not be made"; return; }
    for run in 1 2 3 4 5; do
        report_times+="$(measured "$BUILD/kvt7report" --json - "$records" | cut -d' ' -f1)"$'\n'
        counts=$(python3 -c 'import json,sys; r=json.load(sys.stdin); print(r["records"], *sorted(f"{k}={v}" for k, v in r["outcomes"].items() if v))' \
            <"$BUILD/report-bench.out")
        jq_times+="$(measured jq -c -n 'reduce inputs as $r ({}; .[$r.outcome] += 1)' "$records" | cut -d' ' -f1)"$'\n'
        jq_counts=$(python3 -c 'import json,sys; r=json.load(sys.stdin); print(sum(r.values()), *sorted(f"{k}={v}" for k, v in r.items()))' \
            <"$BUILD/report-bench.out")
    done
    [ "$counts" = "$jq_counts" ] || problem "kvt7report counts $counts, jq $jq_counts"
    local report_s jq_s size
    report_s=$(printf '%s' "$report_times" | median)
    jq_s=$(printf '%s' "$jq_times" | median)
    size=$(($(stat -c %s "$records") / 1000000))
    figure report-100k-records-MB "$size"
    figure report-json-100k-s "$report_s"
    figure jq-outcomes-100k-s "$jq_s"
    figure report-faster-than-jq "$(awk -v r="$report_s" -v j="$jq_s" 'BEGIN { printf "%.1fx", j / r }')"
    figure report-maxrss-10k-kB "$(measured "$BUILD/kvt7report" --json - "$small" | cut -d' ' -f2)"
    figure report-maxrss-100k-kB "$(measured "$BUILD/kvt7report" --json - "$records" | cut -d' ' -f2)"
    echo "    kvt7report over $size MB, 100,000 records: $report_s s (median of 5); jq counting outcomes: $jq_s s; $counts"
    rm -f "$records" "$small"
}
