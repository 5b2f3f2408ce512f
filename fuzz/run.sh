#!/usr/bin/env bash
# Fuzz tier: builds the fuzz targets with clang's libFuzzer under ASan and
# UBSan and runs each for a bounded time (KVT7_FUZZ_SECONDS, 20 by default).
# An input that makes a target fail is kept under fuzz/regressions/<target>/,
# where the unit tests replay it from then on.
set -u
cd "$(dirname "$0")/.."
. scripts/lib.sh

seconds=${KVT7_FUZZ_SECONDS:-20}
build=build-fuzz
targets=(hardware_id identify uevent key_decode json_string)

# Longest input worth trying: a key press is at most 32 bytes, the other
# inputs are small texts.
max_len() {
    case $1 in
        key_decode) echo 96 ;;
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

if ! ensure_packages cmake make clang libclang-rt-14-dev; then
    echo "SKIPPED: fuzz: clang and libclang-rt-14-dev are missing and cannot be installed here"
    exit 77
fi
mkdir -p "$build"
if ! cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >"$build/build.log" 2>&1 ||
    ! cmake --build "$build" -j2 >>"$build/build.log" 2>&1; then
    tail -40 "$build/build.log"
    echo "fuzz: build failed"
    echo "fuzz: 0 passed, ${#targets[@]} failed"
    exit 1
fi

passed=0 failed=0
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
    if [ "$status" -eq 0 ] && [ -z "$kept" ]; then
        passed=$((passed + 1))
        echo "fuzz $target: passed, ${execs:-?} executions in ${seconds}s"
    else
        failed=$((failed + 1))
        grep -E 'check failed|ERROR|SUMMARY' "$log" | head -5
        echo "fuzz $target: FAILED (exit $status) after ${execs:-?} executions; kept:${kept:- nothing}"
    fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
