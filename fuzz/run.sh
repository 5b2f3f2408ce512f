#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzz tier: builds the fuzz targets with clang's libFuzzer under ASan and
# UBSan and runs each for a bounded time (KVT7_FUZZ_SECONDS, 20 by default).
# An input that makes a target fail is kept under fuzz/regressions/<target>/,
# where the unit tests replay it from then on. Each target is a step with
# its result line (scripts/steps.sh).
set -u
cd "$(dirname "$0")/.."
TIER=fuzz
. scripts/lib.sh

seconds=${KVT7_FUZZ_SECONDS:-20}
build=build-fuzz
targets=(hardware_id identify uevent key_decode json_string record)

# Longest input worth trying: a key press is at most 32 bytes, a record a
# few kilobytes, the other inputs are small texts.
max_len() {
    case $1 in
        key_decode) echo 96 ;;
        record) echo 4096 ;;
        *) echo 1024 ;;
    esac
}

# Copies a failing input into the regression cases unless one of them is the
# same input (a kept finding that still fails is found again at once), and
# prints the name it is kept under.
keep() {
    local artifact=$1 dir=$2 existing
    for existing in "$dir"/*; do
        if [ -f "$existing" ] && cmp -s "$artifact" "$existing"; then
            echo "$existing"
            return
        fi
    done
    cp "$artifact" "$dir/" && echo "$dir/$(basename "$artifact")"
}

ensure_packages cmake make clang libclang-rt-14-dev "$KVT7_JSON_PACKAGE" ||
    skip "clang, libclang-rt-14-dev or $KVT7_JSON_PACKAGE are missing and cannot be installed here"
mkdir -p "$build"
if ! cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >"$build/build.log" 2>&1 ||
    ! cmake --build "$build" -j2 >>"$build/build.log" 2>&1; then
    tail -40 "$build/build.log"
    stop build "see the build's log above"
fi

for target in "${targets[@]}"; do
    # The working corpus grows from run to run; the seeds stay in the tree.
    corpus=$build/corpus/$target artifacts=$build/artifacts/$target
    mkdir -p "$corpus" "$artifacts" "fuzz/regressions/$target"
    rm -f "$artifacts"/*
    log=$build/$target.log
    status=0
    "$build/fuzz_$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus" "fuzz/corpus/$target" "fuzz/regressions/$target" \
        >"$log" 2>&1 || status=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    kept=""
    for artifact in "$artifacts"/*; do
        [ -e "$artifact" ] || continue
        kept+=" $(keep "$artifact" "fuzz/regressions/$target")"
    done
    figure executions "$target" "${execs:-?}" "${seconds}s"
    if [ "$status" -ne 0 ] || [ -n "$kept" ]; then
        grep -E 'check failed|ERROR|SUMMARY' "$log" | head -5
        problem "exit $status; kept:${kept:- nothing}"
    fi
    step_end "$target"
done

tally
