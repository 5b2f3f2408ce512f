#!/usr/bin/env bash
# Builds everything and runs every test tier. A tier that cannot run on this
# machine says SKIPPED and is counted apart: it never counts as passed. With
# KVT7_REQUIRE_ALL_TIERS=1 (as in CI) a skipped tier fails the run.
set -u
cd "$(dirname "$0")"

tiers=(
    "unit scripts/test-unit.sh"
    "vm tests/vm/run.sh"
    "wine tests/wine/run.sh"
    "package tests/package/run.sh"
    "fuzz fuzz/run.sh"
    "bench bench/run.sh"
    "boot tests/boot/run.sh"
)

passed=0 failed=0 skipped=0 summary=""
for tier in "${tiers[@]}"; do
    name=${tier%% *} script=${tier#* }
    echo "=== tier $name: $script"
    start=$SECONDS
    status=0
    bash "$script" || status=$?
    took=$((SECONDS - start))
    case $status in
        0) result=PASSED; passed=$((passed + 1)) ;;
        77) result=SKIPPED; skipped=$((skipped + 1)) ;;
        *) result="FAILED (exit $status)"; failed=$((failed + 1)) ;;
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
