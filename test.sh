#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs every test tier. A tier that cannot run on this
# machine says SKIPPED and is counted apart: it never counts as passed. With
# KVT7_REQUIRE_ALL_TIERS=1 (as in CI) a skipped tier fails the run.
#
# A tier passes when it exits 0, its last tally line (scripts/steps.sh) says
# nothing failed, and none of its result lines is a KVT7 FAIL.
set -u
cd "$(dirname "$0")"

tiers=(
    "unit scripts/test-unit.sh"
    "vm tests/vm/run.sh"
    "wine tests/wine/run.sh"
    "package tests/package/run.sh"
    "fuzz fuzz/run.sh"
    "bench bench/run.sh"
    "database tests/database/run.sh"
    "boot tests/boot/run.sh"
)

# The verdict on tier NAME from its exit status and its output (a file).
tier_result() {
    local name=$1 status=$2 output=$3 counts
    counts=$(grep -Ex "$name: [0-9]+ passed, [0-9]+ failed" "$output" | tail -1)
    counts=${counts#"$name: "}
    case $status in
        0) ;;
        77) echo SKIPPED; return ;;
        *) echo "FAILED (exit $status${counts:+, $counts})"; return ;;
    esac
    if [ -z "$counts" ]; then
        echo "FAILED (exit 0 without its tally)"
    elif [[ ! $counts =~ " 0 failed"$ ]]; then
        echo "FAILED ($counts)"
    elif grep -q "^KVT7 FAIL $name " "$output"; then
        echo "FAILED (a KVT7 FAIL line, yet $counts)"
    else
        echo "PASSED ($counts)"
    fi
}

output=$(mktemp "${TMPDIR:-/tmp}/kvt7-tier.XXXXXX") || exit 1
trap 'rm -f "$output"' EXIT
passed=0 failed=0 skipped=0 summary=""
for tier in "${tiers[@]}"; do
    name=${tier%% *} script=${tier#* }
    echo "=== tier $name: $script"
    start=$SECONDS
    bash "$script" | tee "$output"
    status=${PIPESTATUS[0]}
    took=$((SECONDS - start))
    result=$(tier_result "$name" "$status" "$output")
    case $result in
        PASSED*) passed=$((passed + 1)) ;;
        SKIPPED) skipped=$((skipped + 1)) ;;
        *) failed=$((failed + 1)) ;;
    esac
    echo "=== tier $name: $result in ${took}s"
    summary+="  $name: $result (${took}s)"$'\n'
done

echo
echo "Tiers:"
printf '%s' "$summary"
if [ "$skipped" -gt 0 ]; then
    echo "WARNING: $skipped tier(s) SKIPPED: they were not run and do not count as passed."
    [ "${KVT7_REQUIRE_ALL_TIERS:-0}" = 1 ] && failed=$((failed + skipped))
fi
echo "tiers: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
