#!/usr/bin/env bash
# Unit and pseudo-terminal tests, under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the product as built for the bench.
set -u
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_build_tools || { echo "SKIPPED: unit: the build tools cannot be installed"; exit 77; }
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DKVT7_SANITIZE=ON >/dev/null || exit 1
cmake --build build-test -j2 >/dev/null || { cmake --build build-test -j1 2>&1 | tail -40; exit 1; }
(cd build-test && ctest --output-on-failure -j2 --timeout 120) || exit 1
# The soak's own tally (runs over random card faults, and mismatches).
grep -h '^soak: ' build-test/Testing/Temporary/LastTest.log

# The product itself, on this machine (which has no card).
build_linux || exit 1
status=0
output=$(build/kvt7test </dev/null) || status=$?
echo "kvt7test here: exit $status: $output"
[ "$status" -eq 0 ] || exit 1
